// Lines, boxes, filled boxes, circles and the flood fill, against simple
// reference drawings, with clipping at the screen edges.

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <queue>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "platform/display.h"
#include "support/display_in_mode.h"

namespace prismatollo {
namespace {

using test::InMode;
using PixelSet = std::set<std::pair<int, int>>;

// The attribute of every pixel, row by row, as PixelAt reads them: Render's
// picture of a graphics mode is its pixels as they stand; text mode has none.
std::vector<std::uint8_t> AttributesOf(const Display& display) {
  if (display.isTextMode()) return {};
  Frame frame;
  display.Render(frame);
  // The move is spelled out because a member of a local is copied, not moved, by a plain return.
  return std::move(frame.pixels);
}

// Needs a graphics mode, as AttributesOf has no pixels to give in text mode and the loops below
// index without a check.
PixelSet PixelsOf(const Display& display, std::uint8_t attribute) {
  const std::vector<std::uint8_t> attributes = AttributesOf(display);
  const std::uint8_t* const pixels = attributes.data();
  const int width = display.width();
  PixelSet set;
  // Column by column, which is the set's own order: each pixel goes in at
  // its end, so a whole screen of them takes no searching.
  for (int x = 0; x < width; ++x) {
    for (int y = 0; y < display.height(); ++y) {
      if (pixels[static_cast<std::size_t>(y) * width + x] == attribute) {
        set.insert(set.end(), {x, y});
      }
    }
  }
  return set;
}

// Exactly the pixels `expected` are in `attribute`; cheaper than PixelsOf.
bool HasExactly(const Display& display, std::uint8_t attribute, const PixelSet& expected) {
  // Equal counts and each expected pixel found painted together mean equal sets, since a set holds
  // no duplicates. `expected` must already be clipped to the screen, which the callers do with
  // OnScreen.
  const std::vector<std::uint8_t> attributes = AttributesOf(display);
  // memchr finds the few pixels in `attribute` without a step per pixel.
  std::size_t count = 0;
  const std::uint8_t* at = attributes.data();
  const std::uint8_t* const end = at + attributes.size();
  // The test against `end` comes first so that memchr is not asked to search past the picture.
  // When nothing more is found `at` becomes null, which ends the loop, so it must not be used
  // afterwards.
  while (at != end && (at = static_cast<const std::uint8_t*>(std::memchr(
                           at, attribute, static_cast<std::size_t>(end - at)))) != nullptr) {
    ++count;
    // Steps past the hit; otherwise the next search would find the same pixel again.
    ++at;
  }
  if (count != expected.size()) return false;
  for (const auto& [x, y] : expected) {
    if (display.PixelAt(x, y) != attribute) return false;
  }
  return true;
}

// Clips a finished reference shape. The references are worked out as if there were no screen, so a
// comparison with the result also shows whether clipping has shifted the pixels that stay visible.
// `width` and `height` are one past the last column and row.
PixelSet OnScreen(const PixelSet& pixels, int width, int height) {
  PixelSet visible;
  for (const auto& [x, y] : pixels) {
    if (x >= 0 && y >= 0 && x < width && y < height) visible.insert({x, y});
  }
  return visible;
}

// The textbook integer Bresenham, drawn from the lower end of the longer axis.
PixelSet ReferenceLine(Point a, Point b) {
  // The axis with the longer run gets one pixel per step, so the line has no gaps; a tie between
  // the axes goes to x.
  const bool alongX = std::abs(b.x - a.x) >= std::abs(b.y - a.y);
  // The swap makes the result independent of the order of the ends. {0,5} to {10,0} passes x = 1
  // at exactly y = 4.5: walked from x = 0 that rounds to 4, walked from x = 10 it would round to
  // 5.
  if ((alongX && b.x < a.x) || (!alongX && b.y < a.y)) std::swap(a, b);
  const int run = alongX ? b.x - a.x : b.y - a.y;
  const int rise = std::abs(alongX ? b.y - a.y : b.x - a.x);
  const int step = (alongX ? b.y - a.y : b.x - a.x) < 0 ? -1 : 1;
  PixelSet pixels;
  // {100,100} to {110,103} has run 10 and rise 3, so `decision` starts at -4. It becomes 2 at x =
  // 101, 0 at x = 104 and 4 at x = 108, and y goes up after each of these, reaching 103 for the
  // last two pixels.
  int decision = 2 * rise - run;
  int across = alongX ? a.y : a.x;
  // Inclusive, so both ends are drawn, and a line whose ends coincide has run 0 and still gives
  // its one pixel.
  for (int i = 0; i <= run; ++i) {
    const int along = (alongX ? a.x : a.y) + i;
    pixels.insert(alongX ? std::pair{along, across} : std::pair{across, along});
    // Zero counts as a step, so a point exactly halfway between two pixels goes to the one further
    // in the direction of `step`.
    if (decision >= 0) {
      across += step;
      decision -= 2 * run;
    }
    decision += 2 * rise;
  }
  return pixels;
}

// The textbook midpoint circle.
PixelSet ReferenceCircle(Point c, int radius) {
  // Walks one eighth of the circle, from x = 0 until x passes y, and mirrors each point eight
  // ways. Radius 2 visits (0,2) and (1,2) and then stops at x = 2, y = 1, which gives 12 different
  // pixels. Radius 0 gives the centre alone.
  PixelSet pixels;
  int x = 0;
  int y = radius;
  int decision = 1 - radius;
  while (x <= y) {
    const std::pair<int, int> mirrored[] = {{x, y}, {-x, y}, {x, -y}, {-x, -y},
                                            {y, x}, {-y, x}, {y, -x}, {-y, -x}};
    // On the axes and the diagonals some of the mirrored points coincide; the set keeps one of
    // each.
    for (const auto& [px, py] : mirrored) pixels.insert({c.x + px, c.y + py});
    // x moves first because both updates of `decision` below are written in terms of the new x,
    // and the second in terms of the new y too.
    ++x;
    if (decision < 0) {
      decision += 2 * x + 1;
    } else {
      --y;
      decision += 2 * (x - y) + 1;
    }
  }
  return pixels;
}

TEST(DisplayLine, MatchesBresenhamInEveryDirectionWithBothEnds) {
  // Flat, upright, shallow and steep lines, some running left or up, a single point and both long
  // diagonals. {50,60} to {43,64} mirrors the line before it, so both signs of the step are tried
  // at the same slope.
  const std::pair<Point, Point> lines[] = {
      {{2, 478}, {23, 478}},   {{10, 10}, {10, 10}},     {{0, 0}, {639, 479}},
      {{639, 0}, {0, 479}},    {{100, 100}, {110, 103}}, {{100, 100}, {103, 110}},
      {{100, 100}, {90, 103}}, {{100, 100}, {97, 90}},   {{5, 7}, {5, 300}},
      {{300, 7}, {5, 7}},      {{20, 20}, {21, 30}},     {{50, 60}, {57, 64}},
      {{50, 60}, {43, 64}},    {{0, 5}, {10, 0}},
  };
  for (const auto& [from, to] : lines) {
    SCOPED_TRACE(::testing::Message() << from.x << "," << from.y << " - " << to.x << "," << to.y);
    Display forward = InMode({12});
    forward.DrawLine(from, to, 3);
    EXPECT_EQ(PixelsOf(forward, 3), ReferenceLine(from, to));
    EXPECT_EQ(forward.PixelAt(from.x, from.y), 3);
    EXPECT_EQ(forward.PixelAt(to.x, to.y), 3);
    // A second blank screen: drawn over the first line, a pixel that only one direction paints
    // could not be told from the other's.
    Display backward = InMode({12});
    backward.DrawLine(to, from, 3);
    EXPECT_EQ(PixelsOf(backward, 3), PixelsOf(forward, 3));
  }
}

TEST(DisplayLine, IsClippedAtTheScreenEdges) {
  // The ends lie far enough outside that a line drawn between ends simply moved to the edge would
  // have another slope and differ from the reference. The last line stays left of x = 0
  // throughout, so nothing may appear.
  const std::pair<Point, Point> lines[] = {
      {{-100, -50}, {700, 500}}, {{-10, 240}, {700, 240}}, {{320, -5}, {320, 600}},
      {{-30, 300}, {100, 200}},  {{600, -20}, {700, 100}}, {{-50, -50}, {-1, 479}},
  };
  for (const auto& [from, to] : lines) {
    SCOPED_TRACE(::testing::Message() << from.x << "," << from.y << " - " << to.x << "," << to.y);
    Display display = InMode({12});
    display.DrawLine(from, to, 9);
    EXPECT_EQ(PixelsOf(display, 9), OnScreen(ReferenceLine(from, to), 640, 480));
  }
}

TEST(DisplayLine, FarOutsideCoordinatesNeitherOverflowNorHang) {
  // The expected pixels are written out by hand because ReferenceLine subtracts in int, and
  // INT_MAX - INT_MIN does not fit in one. A walk along the whole line would also take more than
  // four billion steps.
  Display display = InMode({12});
  display.DrawLine({INT_MIN, 0}, {INT_MAX, 0}, 4);
  PixelSet row;
  for (int x = 0; x < 640; ++x) row.insert({x, 0});
  EXPECT_EQ(PixelsOf(display, 4), row);

  display.DrawLine({INT_MIN, INT_MIN}, {INT_MAX, INT_MAX}, 5);
  PixelSet diagonal;
  // The diagonal leaves the screen at the bottom, after 480 pixels, although the screen is 640
  // wide.
  for (int i = 0; i < 480; ++i) diagonal.insert({i, i});
  EXPECT_EQ(PixelsOf(display, 5), diagonal);

  // Both lines lie wholly outside, one far to the right and one far below, so attribute 6 must not
  // appear.
  display.DrawLine({INT_MAX, INT_MIN}, {INT_MAX, INT_MAX}, 6);
  display.DrawLine({INT_MIN, INT_MAX}, {INT_MAX, INT_MAX - 1}, 6);
  EXPECT_TRUE(PixelsOf(display, 6).empty());
}

TEST(DisplayBox, DrawsTheFourEdgesWithCornersInAnyOrder) {
  // The same two corners in the four ways they can be named: each diagonal, from either end.
  const Point corners[][2] = {
      {{10, 20}, {30, 25}}, {{30, 25}, {10, 20}}, {{30, 20}, {10, 25}}, {{10, 25}, {30, 20}}};
  for (const auto& pair : corners) {
    Display display = InMode({12});
    display.DrawBox(pair[0], pair[1], 3);
    PixelSet expected;
    for (int x = 10; x <= 30; ++x) {
      expected.insert({x, 20});
      expected.insert({x, 25});
    }
    for (int y = 20; y <= 25; ++y) {
      expected.insert({10, y});
      expected.insert({30, y});
    }
    EXPECT_EQ(PixelsOf(display, 3), expected);
  }
}

TEST(DisplayBox, TheWholeScreenPlusOneShowsOnlyItsTopAndLeftEdges) {
  Display display = InMode({12});
  // The right edge at x = 640 and the bottom edge at y = 480 are one past the last column and row.
  // They must vanish, not be pulled back onto the screen, hence the checks for 0 at columns and
  // rows 639 and 479.
  display.DrawBox({0, 0}, {640, 480}, 1);
  PixelSet expected;
  for (int x = 0; x < 640; ++x) expected.insert({x, 0});
  for (int y = 0; y < 480; ++y) expected.insert({0, y});
  EXPECT_EQ(PixelsOf(display, 1), expected);
  EXPECT_EQ(display.PixelAt(639, 1), 0);
  EXPECT_EQ(display.PixelAt(1, 479), 0);
}

TEST(DisplayBox, TheIntroFrameShowsThirtyLinesTopLeftAndTwentyNineBottomRight) {
  Display display = InMode({12});
  int inset = 0;
  int right = 640;
  int bottom = 480;
  // `inset`, `right` and `bottom` carry on into the second loop, so the thirty boxes nest with one
  // pixel between them. The left edges stand at 0 to 29 and the right ones at 640 down to 611;
  // attribute 15 is used twice in the middle.
  for (int i = 1; i <= 15; ++i, ++inset, --right, --bottom) {
    display.DrawBox({inset, inset}, {right, bottom}, i);
  }
  for (int i = 15; i >= 1; --i, ++inset, --right, --bottom) {
    display.DrawBox({inset, inset}, {right, bottom}, i);
  }
  const int expectedOutsideIn[] = {1,  2,  3,  4,  5,  6,  7, 8, 9, 10, 11, 12, 13, 14, 15,
                                   15, 14, 13, 12, 11, 10, 9, 8, 7, 6,  5,  4,  3,  2,  1};
  for (int line = 0; line < 30; ++line) {
    EXPECT_EQ(display.PixelAt(line, 240), expectedOutsideIn[line]) << "left " << line;
    EXPECT_EQ(display.PixelAt(320, line), expectedOutsideIn[line]) << "top " << line;
  }
  // The first box has its right and bottom edges off the screen at 640 and 480, so column 639
  // belongs to the second box. That is why the index is `line + 1` and there are 29 lines here,
  // not 30.
  for (int line = 0; line < 29; ++line) {
    EXPECT_EQ(display.PixelAt(639 - line, 240), expectedOutsideIn[line + 1]) << "right " << line;
    EXPECT_EQ(display.PixelAt(320, 479 - line), expectedOutsideIn[line + 1]) << "bottom " << line;
  }
  // Column 610 is just inside the last box's right edge at 611, and column 30 just inside its left
  // edge at 29, so both must still be blank.
  EXPECT_EQ(display.PixelAt(639 - 29, 240), 0);
  EXPECT_EQ(display.PixelAt(30, 240), 0);
}

TEST(DisplayBox, FarOutsideBoxesAreClipped) {
  Display display = InMode({13});
  // This box surrounds the screen and none of its four edges crosses it, so nothing shows.
  display.DrawBox({INT_MIN, INT_MIN}, {INT_MAX, INT_MAX}, 7);
  EXPECT_TRUE(PixelsOf(display, 7).empty());
  display.DrawBox({INT_MIN, 10}, {INT_MAX, 20}, 7);
  // The top and bottom edges cross the full 320 columns and the sides are far outside, which
  // leaves two whole rows. The first box drew nothing visible, so attribute 7 can be used again.
  EXPECT_EQ(PixelsOf(display, 7).size(), 2u * 320);
  display.DrawBox({-5, -5}, {-1, 300}, 8);
  EXPECT_TRUE(PixelsOf(display, 8).empty());
}

TEST(DisplayFillBox, FillsEveryPixelBetweenTheCornersClipped) {
  struct Case {
    Point a, b;
    int left, top, right, bottom;  // the visible part
  };
  const Case cases[] = {
      {{2, 419}, {23, 478}, 2, 419, 23, 478},
      {{23, 478}, {2, 419}, 2, 419, 23, 478},
      {{2, 478}, {23, 420}, 2, 420, 23, 478},
      {{5, 5}, {5, 5}, 5, 5, 5, 5},
      {{-10, -10}, {3, 4}, 0, 0, 3, 4},
      {{600, 470}, {700, 500}, 600, 470, 639, 479},
      {{INT_MIN, INT_MIN}, {INT_MAX, INT_MAX}, 0, 0, 639, 479},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.a.x << "," << c.a.y << " - " << c.b.x << "," << c.b.y);
    Display display = InMode({12});
    display.FillBox(c.a, c.b, 8);
    PixelSet expected;
    for (int x = c.left; x <= c.right; ++x) {
      // x outside and y inside follows the set's order, so inserting at the end needs no search
      // even for the full screen.
      for (int y = c.top; y <= c.bottom; ++y) expected.insert(expected.end(), {x, y});
    }
    EXPECT_EQ(PixelsOf(display, 8), expected);
  }
  Display display = InMode({12});
  // One box is off the screen in x alone and the other in y alone, so each axis has to be checked
  // by itself.
  display.FillBox({-20, 100}, {-1, 200}, 8);
  display.FillBox({10, 480}, {20, 900}, 8);
  EXPECT_TRUE(PixelsOf(display, 8).empty());
}

TEST(DisplayCircle, IsTheMidpointCircle) {
  // The first centres leave the circle whole at the smaller radii; the corners, the centre outside
  // the screen and the one near the bottom cut it in different ways.
  const Point centres[] = {{320, 240}, {100, 100}, {0, 0}, {639, 479}, {-20, 240}, {320, 470}};
  for (const Point centre : centres) {
    for (int radius = 0; radius <= 130; ++radius) {
      SCOPED_TRACE(::testing::Message() << centre.x << "," << centre.y << " r " << radius);
      Display display = InMode({12});
      display.DrawCircle(centre, radius, 5);
      ASSERT_TRUE(HasExactly(display, 5, OnScreen(ReferenceCircle(centre, radius), 640, 480)));
    }
  }
  // No pixel is further than 400 from {320, 240}, as 320² + 240² = 400². Radii 399 to 401
  // therefore pass right by the corners, and from 640 on the expected picture is empty.
  for (int radius : {300, 399, 400, 401, 640, 799, 1000, 4321}) {
    SCOPED_TRACE(radius);
    Display display = InMode({12});
    display.DrawCircle({320, 240}, radius, 5);
    ASSERT_TRUE(HasExactly(display, 5, OnScreen(ReferenceCircle({320, 240}, radius), 640, 480)));
  }
}

TEST(DisplayCircle, IsSymmetricAndEqualInXAndY) {
  Display display = InMode({12});
  display.DrawCircle({320, 240}, 82, 5);
  const PixelSet pixels = PixelsOf(display, 5);
  for (const auto& [x, y] : pixels) {
    const int dx = x - 320;
    const int dy = y - 240;
    // A mirror in x, a mirror in y and a swap of the two offsets together produce all eight images
    // of a point. These checks do not rely on ReferenceCircle.
    EXPECT_TRUE(pixels.count({320 - dx, y})) << x << "," << y;
    EXPECT_TRUE(pixels.count({x, 240 - dy})) << x << "," << y;
    EXPECT_TRUE(pixels.count({320 + dy, 240 + dx})) << x << "," << y;
  }
  // Without these four points the loop above would also pass for a circle that was not drawn at
  // all.
  EXPECT_EQ(display.PixelAt(320 + 82, 240), 5);
  EXPECT_EQ(display.PixelAt(320 - 82, 240), 5);
  EXPECT_EQ(display.PixelAt(320, 240 + 82), 5);
  EXPECT_EQ(display.PixelAt(320, 240 - 82), 5);
}

TEST(DisplayCircle, OfTheChallengeHoldsAFloodFill) {
  Display display = InMode({12});
  // The surroundings get an attribute of their own first, so that a leak out of the circle shows
  // as 5 where 1 must be.
  display.FloodFill({0, 0}, 1);
  display.DrawCircle({320, 240}, 82, 5);
  display.FloodFill({320, 240}, 5);
  const PixelSet outline = ReferenceCircle({320, 240}, 82);
  for (int y = 0; y < 480; ++y) {
    // A row the outline does not touch keeps these starting values, so the range is empty and the
    // whole row is expected to be background.
    int leftmost = INT_MAX;
    int rightmost = INT_MIN;
    for (const auto& [x, oy] : outline) {
      if (oy != y) continue;
      leftmost = std::min(leftmost, x);
      rightmost = std::max(rightmost, x);
    }
    for (int x = 0; x < 640; ++x) {
      // The circle is convex, so the disc in one row is everything from its leftmost to its
      // rightmost outline pixel. The outline steps diagonally in places, and the fill must not
      // slip through there.
      const bool inDisc = x >= leftmost && x <= rightmost;
      ASSERT_EQ(display.PixelAt(x, y), inDisc ? 5 : 1) << x << "," << y;
    }
  }
}

TEST(DisplayCircle, HugeCirclesAreDrawnOnlyWhereTheyCrossTheScreen) {
  Display display = InMode({12});
  display.DrawCircle({320, 240}, INT_MAX, 5);
  // INT_MIN + INT_MAX is -1, so this circle's furthest reach to the right and down ends one pixel
  // short of the screen.
  display.DrawCircle({INT_MIN, INT_MIN}, INT_MAX, 5);
  display.DrawCircle({INT_MAX, 0}, 1000, 5);
  EXPECT_TRUE(PixelsOf(display, 5).empty());
  // An arc so flat that it is the screen's middle row.
  display.DrawCircle({320, -1000000000}, 1000000240, 6);
  // The arc's lowest point is -1000000000 + 1000000240 = 240. At 320 columns to the side it has
  // risen by about 320² / (2 · 10⁹), far less than a pixel, so the full row stays at 240.
  PixelSet row;
  for (int x = 0; x < 640; ++x) row.insert({x, 240});
  EXPECT_EQ(PixelsOf(display, 6), row);
}

// 4-connected region of `start` without the fill attribute, by breadth first.
std::vector<std::uint8_t> ReferenceFill(std::vector<std::uint8_t> pixels, int width, int height,
                                        Point start, std::uint8_t ink) {
  // `ink` serves both as the border and as the mark for pixels already visited, so a start that
  // has it leaves the picture as it is.
  if (pixels[start.y * width + start.x] == ink) return pixels;
  std::queue<Point> pending;
  pending.push(start);
  pixels[start.y * width + start.x] = ink;
  while (!pending.empty()) {
    const Point p = pending.front();
    pending.pop();
    const Point neighbours[] = {{p.x + 1, p.y}, {p.x - 1, p.y}, {p.x, p.y + 1}, {p.x, p.y - 1}};
    for (const Point n : neighbours) {
      // The bounds come before the lookup below, which would otherwise read outside the picture
      // or, in x, wrap into the neighbouring row.
      if (n.x < 0 || n.y < 0 || n.x >= width || n.y >= height) continue;
      if (pixels[n.y * width + n.x] == ink) continue;
      // Painted on entering the queue, not on leaving it, so no pixel is queued twice.
      pixels[n.y * width + n.x] = ink;
      pending.push(n);
    }
  }
  return pixels;
}

std::vector<std::uint8_t> PixelsAsVector(const Display& display) {
  Frame frame;
  display.Render(frame);
  return frame.pixels;
}

TEST(DisplayFloodFill, PaintsTheRegionBoundedByTheFillAttribute) {
  Display display = InMode({12});
  display.FloodFill({0, 0}, 1);
  display.DrawBox({100, 100}, {200, 150}, 3);
  display.DrawLine({120, 110}, {180, 110}, 7);  // inside: painted over
  // The box is in the fill's own attribute and holds it in; the line in 7 is no border and
  // vanishes. The loop looks one pixel beyond the box on each side to catch a leak.
  display.FloodFill({150, 120}, 3);
  for (int y = 99; y <= 151; ++y) {
    for (int x = 99; x <= 201; ++x) {
      const bool inBox = x >= 100 && x <= 200 && y >= 100 && y <= 150;
      ASSERT_EQ(display.PixelAt(x, y), inBox ? 3 : 1) << x << "," << y;
    }
  }
  // A fill in another attribute passes over that box: only its own
  // attribute bounds it.
  display.FloodFill({0, 0}, 7);
  EXPECT_EQ(PixelsOf(display, 7).size(), 640u * 480);
}

TEST(DisplayFloodFill, DoesNotLeakThroughDiagonalGaps) {
  Display display = InMode({13});
  // The pixels of this line, where x + y = 40, touch only at their corners. A fill that also moved
  // diagonally would get through to x + y = 41.
  display.DrawLine({0, 40}, {40, 0}, 2);
  display.FloodFill({0, 0}, 2);
  for (int y = 0; y < 50; ++y) {
    for (int x = 0; x < 50; ++x) {
      ASSERT_EQ(display.PixelAt(x, y), x + y <= 40 ? 2 : 0) << x << "," << y;
    }
  }
}

TEST(DisplayFloodFill, AStartInTheFillAttributeChangesNothing) {
  Display display = InMode({12});
  display.DrawBox({10, 10}, {20, 20}, 4);
  const std::vector<std::uint8_t> before = PixelsAsVector(display);
  // Besides the pixels, the generation must stay as it was: a fill that paints nothing does not
  // count as a change.
  const std::uint64_t generation = display.generation();
  display.FloodFill({10, 15}, 4);
  EXPECT_EQ(PixelsAsVector(display), before);
  EXPECT_EQ(display.generation(), generation);
}

TEST(DisplayFloodFill, MatchesAPlainRegionFillOnRandomPictures) {
  // A fixed seed and plain remainders give the same pictures on each run; the standard's
  // distributions may differ from one library to another.
  std::mt19937 random(12345);
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE(round);
    Display display = InMode({13});
    // Rounds cycle through 1 to 6, that is 700 to 4200 shapes.
    const int density = 1 + round % 6;  // from sparse walls to a maze of islands
    for (int i = 0; i < density * 700; ++i) {
      const int x = static_cast<int>(random() % 320);
      const int y = static_cast<int>(random() % 200);
      const int kind = static_cast<int>(random() % 4);
      // Shapes and fill share the attributes 0 to 2, so the fill meets walls of its own attribute,
      // other shapes that it must paint over, and at times a start that already has its attribute.
      // 0 is the blank screen's too.
      const int attribute = static_cast<int>(random() % 3);
      if (kind == 0) {
        display.DrawLine({x, y}, {x + static_cast<int>(random() % 40) - 20, y}, attribute);
      } else if (kind == 1) {
        display.DrawLine({x, y}, {x, y + static_cast<int>(random() % 40) - 20}, attribute);
      } else if (kind == 2) {
        display.DrawCircle({x, y}, static_cast<int>(random() % 25), attribute);
      } else {
        display.FillBox({x, y}, {x + 1, y + 1}, attribute);
      }
    }
    const Point start{static_cast<int>(random() % 320), static_cast<int>(random() % 200)};
    const auto ink = static_cast<std::uint8_t>(random() % 3);
    // Taken before the display's own fill, so that both fills start from the same picture.
    const std::vector<std::uint8_t> expected =
        ReferenceFill(PixelsAsVector(display), 320, 200, start, ink);
    display.FloodFill(start, ink);
    ASSERT_EQ(PixelsAsVector(display), expected);
  }
}

TEST(DisplayFloodFill, FillsAWholeScreenInEveryGraphicsMode) {
  for (int mode : {12, 13, 2}) {
    SCOPED_TRACE(mode);
    Display display = InMode({mode});
    // Starts at the last pixel, the far limit for a start, and uses attribute 1 because mode 2
    // takes none above it.
    display.FloodFill({display.width() - 1, display.height() - 1}, 1);
    EXPECT_EQ(PixelsOf(display, 1).size(),
              static_cast<std::size_t>(display.width()) * display.height());
  }
}

}  // namespace
}  // namespace prismatollo
