// The display's drawing operations in the graphics modes: points, lines,
// boxes, circles and flood fills, clipped to the screen.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/display.h"
#include "platform/runtime.h"

namespace prismatollo {
namespace {

// Nearest whole number to rise * step / run, halves upwards, without
// overflow for any pair of int coordinates (all three are below 2^32).
std::uint64_t RoundedRatio(std::uint64_t rise, std::uint64_t step, std::uint64_t run) {
  const std::uint64_t product = rise * step;
  const std::uint64_t quotient = product / run;
  const std::uint64_t remainder = product % run;
  return quotient + (2 * remainder >= run ? 1 : 0);
}

std::uint64_t IntegerSquareRoot(std::uint64_t n) {
  constexpr std::uint64_t kLargestRoot = 0xFFFFFFFFu;
  std::uint64_t root = static_cast<std::uint64_t>(std::sqrt(static_cast<double>(n)));
  root = std::min(root, kLargestRoot);
  while (root * root > n) --root;
  while (root < kLargestRoot && (root + 1) * (root + 1) <= n) ++root;
  return root;
}

// The midpoint circle algorithm keeps y while the midpoint (x, y - 1/2)
// lies inside the circle and steps down otherwise; so at column x of the
// first octant y is the largest whole number with (2y - 1)^2 < 4(r^2 - x^2).
// Written this way it can start at any column, which lets a huge circle be
// drawn only where it crosses the screen.
// Gives -1 where the circle has no such row (x >= r).
std::int64_t OctantRow(std::uint64_t radius, std::uint64_t x) {
  if (x >= radius) return -1;
  const std::uint64_t bound = 4 * (radius * radius - x * x);
  return static_cast<std::int64_t>((IntegerSquareRoot(bound - 1) + 1) / 2);
}

struct Interval {
  std::int64_t first = 0;
  std::int64_t last = -1;
};

}  // namespace

void Display::PutPixel(std::int64_t x, std::int64_t y, std::uint8_t attribute) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  pixels_[static_cast<std::size_t>(y) * width_ + static_cast<std::size_t>(x)] = attribute;
}

void Display::HorizontalSpan(int x1, int x2, int y, std::uint8_t attribute) {
  if (y < 0 || y >= height_) return;
  const int first = std::max(x1, 0);
  const int last = std::min(x2, width_ - 1);
  if (first > last) return;
  std::uint8_t* line = &pixels_[static_cast<std::size_t>(y) * width_];
  std::fill(line + first, line + last + 1, attribute);
}

void Display::VerticalSpan(int x, int y1, int y2, std::uint8_t attribute) {
  if (x < 0 || x >= width_) return;
  const int first = std::max(y1, 0);
  const int last = std::min(y2, height_ - 1);
  for (int y = first; y <= last; ++y) pixels_[static_cast<std::size_t>(y) * width_ + x] = attribute;
}

void Display::DrawLine(Point from, Point to, int attribute) {
  CheckDrawing(attribute);
  const auto ink = static_cast<std::uint8_t>(attribute);
  std::int64_t dx = std::int64_t{to.x} - from.x;
  std::int64_t dy = std::int64_t{to.y} - from.y;
  // Bresenham: one pixel per step along the longer axis, the other axis
  // rounded to the nearest pixel. Drawn from the lower end of the longer
  // axis, so that a line and its reverse are the same pixels. Only the
  // steps inside the screen are visited.
  const bool alongX = std::abs(dx) >= std::abs(dy);
  if ((alongX && dx < 0) || (!alongX && dy < 0)) {
    std::swap(from, to);
    dx = -dx;
    dy = -dy;
  }
  const std::int64_t run = alongX ? dx : dy;
  const std::int64_t rise = alongX ? dy : dx;
  const std::int64_t start = alongX ? from.x : from.y;
  const std::int64_t side = alongX ? from.y : from.x;
  const std::int64_t extent = alongX ? width_ : height_;
  const std::int64_t direction = rise < 0 ? -1 : 1;
  const auto riseSize = static_cast<std::uint64_t>(rise < 0 ? -rise : rise);
  const std::int64_t firstStep = std::max<std::int64_t>(0, -start);
  const std::int64_t lastStep = std::min<std::int64_t>(run, extent - 1 - start);
  for (std::int64_t step = firstStep; step <= lastStep; ++step) {
    const std::int64_t offset =
        run == 0
            ? 0
            : static_cast<std::int64_t>(RoundedRatio(riseSize, static_cast<std::uint64_t>(step),
                                                     static_cast<std::uint64_t>(run)));
    const std::int64_t along = start + step;
    const std::int64_t across = side + direction * offset;
    if (alongX) {
      PutPixel(along, across, ink);
    } else {
      PutPixel(across, along, ink);
    }
  }
  Touch();
}

void Display::DrawBox(Point corner1, Point corner2, int attribute) {
  CheckDrawing(attribute);
  const auto ink = static_cast<std::uint8_t>(attribute);
  const int left = std::min(corner1.x, corner2.x);
  const int right = std::max(corner1.x, corner2.x);
  const int top = std::min(corner1.y, corner2.y);
  const int bottom = std::max(corner1.y, corner2.y);
  HorizontalSpan(left, right, top, ink);
  HorizontalSpan(left, right, bottom, ink);
  VerticalSpan(left, top, bottom, ink);
  VerticalSpan(right, top, bottom, ink);
  Touch();
}

void Display::FillBox(Point corner1, Point corner2, int attribute) {
  CheckDrawing(attribute);
  const auto ink = static_cast<std::uint8_t>(attribute);
  const int left = std::min(corner1.x, corner2.x);
  const int right = std::max(corner1.x, corner2.x);
  const int top = std::max(std::min(corner1.y, corner2.y), 0);
  const int bottom = std::min(std::max(corner1.y, corner2.y), height_ - 1);
  for (int y = top; y <= bottom; ++y) HorizontalSpan(left, right, y, ink);
  Touch();
}

void Display::DrawCircle(Point centre, int radius, int attribute) {
  CheckDrawing(attribute);
  RequireInRange(radius >= 0);
  const auto ink = static_cast<std::uint8_t>(attribute);
  const std::int64_t cx = centre.x;
  const std::int64_t cy = centre.y;
  const auto r = static_cast<std::uint64_t>(radius);

  // The first octant runs from x = 0 while x <= y; the other seven are its
  // mirror images.
  std::int64_t lastX = static_cast<std::int64_t>(static_cast<double>(radius) * 0.7071067811865476);
  while (lastX + 1 <= OctantRow(r, static_cast<std::uint64_t>(lastX + 1))) ++lastX;
  while (lastX > 0 && lastX > OctantRow(r, static_cast<std::uint64_t>(lastX))) --lastX;

  // Each mirror image puts x on the screen's x or y axis, so only columns
  // x that land on the screen in one of the four ways can show anything.
  const std::int64_t width = width_;
  const std::int64_t height = height_;
  std::array<Interval, 4> visible{{{-cx, width - 1 - cx},
                                   {cx - (width - 1), cx},
                                   {-cy, height - 1 - cy},
                                   {cy - (height - 1), cy}}};
  for (Interval& interval : visible) {
    interval.first = std::max<std::int64_t>(interval.first, 0);
    interval.last = std::min(interval.last, lastX);
  }
  std::sort(visible.begin(), visible.end(),
            [](const Interval& a, const Interval& b) { return a.first < b.first; });

  std::int64_t next = 0;  // columns below this are done
  for (const Interval& interval : visible) {
    for (std::int64_t x = std::max(interval.first, next); x <= interval.last; ++x) {
      const std::int64_t y = radius == 0 ? 0 : OctantRow(r, static_cast<std::uint64_t>(x));
      PutPixel(cx + x, cy + y, ink);
      PutPixel(cx - x, cy + y, ink);
      PutPixel(cx + x, cy - y, ink);
      PutPixel(cx - x, cy - y, ink);
      PutPixel(cx + y, cy + x, ink);
      PutPixel(cx - y, cy + x, ink);
      PutPixel(cx + y, cy - x, ink);
      PutPixel(cx - y, cy - x, ink);
    }
    next = std::max(next, interval.last + 1);
  }
  Touch();
}

void Display::FloodFill(Point start, int attribute) {
  CheckDrawing(attribute);
  RequireInRange(start.x >= 0 && start.x < width_ && start.y >= 0 && start.y < height_);
  const auto ink = static_cast<std::uint8_t>(attribute);
  if (pixels_[static_cast<std::size_t>(start.y) * width_ + start.x] == ink) return;

  // The fill attribute is the border: every pixel not yet in it belongs to
  // the region. Span fill over an explicit stack of spans.
  fillStack_.clear();
  fillStack_.push_back({start.x, start.x, start.y, 1});
  fillStack_.push_back({start.x, start.x, start.y - 1, -1});
  while (!fillStack_.empty()) {
    const FillSpan span = fillStack_.back();
    fillStack_.pop_back();
    if (span.y >= 0 && span.y < height_) FillRow(span, ink);
  }
  Touch();
}

void Display::FillRow(FillSpan span, std::uint8_t ink) {
  const int width = width_;
  const int y = span.y;
  const int dy = span.dy;
  const int x2 = span.x2;
  int x1 = span.x1;
  std::uint8_t* line = pixels_.data() + static_cast<std::size_t>(y) * width;
  const auto inside = [&](int x) { return x >= 0 && x < width && line[x] != ink; };

  int x = x1;
  if (line[x] != ink) {
    while (x > 0 && line[x - 1] != ink) line[--x] = ink;
    if (x < x1) fillStack_.push_back({x, x1 - 1, y - dy, -dy});  // leaked round the left end
  }
  while (x1 <= x2) {
    // Fill the run from x1 up to the next border pixel.
    if (line[x1] != ink) {
      const void* border = std::memchr(line + x1, ink, static_cast<std::size_t>(width - x1));
      const int end = border != nullptr
                          ? static_cast<int>(static_cast<const std::uint8_t*>(border) - line)
                          : width;
      std::memset(line + x1, ink, static_cast<std::size_t>(end - x1));
      x1 = end;
    }
    if (x1 > x) fillStack_.push_back({x, x1 - 1, y + dy, dy});
    if (x1 - 1 > x2) fillStack_.push_back({x2 + 1, x1 - 1, y - dy, -dy});  // round the right end
    ++x1;
    while (x1 < x2 && !inside(x1)) ++x1;
    x = x1;
  }
}

}  // namespace prismatollo
