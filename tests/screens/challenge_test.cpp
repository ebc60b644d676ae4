// The challenge as a player sees it: the random set-up, the background,
// the disc, the bars and the six adjustment keys.
#include "screens/challenge/challenge.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "platform/time_units.h"
#include "platform/vga_tables.h"
#include "support/screen_test.h"
#include "support/table_cases.h"

namespace prismatollo {
namespace {

using test::operator<<;  // a table case prints as its name

using test::ScreenRig;

// These six are palette attributes, not colours. A pixel check against them therefore holds for
// whatever levels a challenge has drawn, while the colours behind attributes 1 and 5 are checked
// apart through PaletteLevels.
constexpr int kBackground = 1;
constexpr int kDisc = 5;
constexpr int kOutline = 3;
constexpr int kBlueBar = 6;
constexpr int kGreenBar = 7;
constexpr int kRedBar = 8;
constexpr int kDiscX = 320;
constexpr int kDiscY = 240;

// Braced values are read in the order red, green, blue. BarTops below uses another order, so the
// two lists in a key case do not line up.
struct Levels {
  int red = 0;
  int green = 0;
  int blue = 0;
  bool operator==(const Levels&) const = default;
};

// The order is blue, red, green, as the bars stand from left to right. {449, 450, 450} therefore
// means that only the blue bar rose by a row.
struct BarTops {
  int blue = 0;
  int red = 0;
  int green = 0;
  bool operator==(const BarTops&) const = default;
};

// GoogleTest finds these overloads by the argument's type and uses them in failure messages. They
// must stay in the same namespace as the structs they print.
void PrintTo(const Levels& l, std::ostream* os) {
  *os << "red " << l.red << " green " << l.green << " blue " << l.blue;
}
void PrintTo(const BarTops& t, std::ostream* os) {
  *os << "tops blue " << t.blue << " red " << t.red << " green " << t.green;
}

// Where each bar and its label stand, left to right.
struct BarPlace {
  // Both ends are inclusive and lie one pixel inside the frame. Neighbouring frames share a
  // column: blue ends on 24, where red begins.
  int left, right;  // the bar's columns
  int frameLeft, frameRight;
  // Text columns count from 1 and are 8 pixels wide, so column 5 starts at pixel (5 - 1) * 8 = 32.
  int labelColumn;  // text column of the label
  std::uint8_t label;
  int attribute;
};
constexpr BarPlace kBlue{2, 23, 1, 24, 2, 'B', kBlueBar};
constexpr BarPlace kRed{25, 47, 24, 48, 5, 'R', kRedBar};
constexpr BarPlace kGreen{49, 71, 48, 72, 8, 'G', kGreenBar};

Levels PlayerLevels(const ChallengeState& s) {
  return {s.red, s.green, s.blue};
}
Levels TargetLevels(const ChallengeState& s) {
  return {s.targetRed, s.targetGreen, s.targetBlue};
}
BarTops Tops(const ChallengeState& s) {
  return {s.blueBarTop, s.redBarTop, s.greenBarTop};
}

// Reads the colour from the palette instead of the game state, so a level that changed in the
// state but never reached the screen fails the test.
Levels PaletteLevels(const Display& display, int attribute) {
  const Rgb6 entry = display.palette()[attribute];
  return {entry.red, entry.green, entry.blue};
}

// The picture a challenge must show, pixel by pixel; -1 where the disc's
// rim may be either background or disc.
std::vector<int> ExpectedChallenge(const BarTops& tops) {
  // Row-major, one entry per pixel at y * 640 + x. Everything painted below lies over this
  // background, so the order of the steps matters.
  std::vector<int> picture(640 * 480, kBackground);
  auto at = [&](int x, int y) -> int& { return picture[y * 640 + x]; };
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      // Squared distance avoids a root. Up to 81 pixels from the centre must be disc, and past 83
      // must be background. The band between is left open here because the exact rim depends on
      // how the circle is rasterised; the set-up test pins its four outermost points.
      const int d2 = (x - kDiscX) * (x - kDiscX) + (y - kDiscY) * (y - kDiscY);
      if (d2 <= 81 * 81) {
        at(x, y) = kDisc;
      } else if (d2 <= 83 * 83) {
        at(x, y) = -1;
      }
    }
  }
  auto box = [&](int x1, int y1, int x2, int y2) {
    // Corners are inclusive. The outline goes down first, then the inside is cleared to attribute
    // 0, which also wipes the background there. Labels and bars must therefore be painted after
    // their boxes.
    for (int x = x1; x <= x2; ++x) at(x, y1) = at(x, y2) = kOutline;
    for (int y = y1; y <= y2; ++y) at(x1, y) = at(x2, y) = kOutline;
    for (int y = y1 + 1; y < y2; ++y)
      for (int x = x1 + 1; x < x2; ++x) at(x, y) = 0;
  };
  const BarPlace places[] = {kBlue, kRed, kGreen};
  for (const BarPlace& p : places) box(p.frameLeft, 418, p.frameRight, 479);
  for (const BarPlace& p : places) {
    // The label box ends on row 418, where the bar's frame begins. Both draw that row in the
    // outline attribute, so the shared edge looks the same whichever comes last.
    box(p.frameLeft, 396, p.frameRight, 418);
    // The label in its 8 x 16 cell on text row 26 (pixel rows 400-415).
    const int cellX = (p.labelColumn - 1) * 8;
    // A glyph is 16 bytes, one per pixel row, with the leftmost pixel in the high bit. Clear bits
    // are painted 0, so the whole cell is overwritten and not just the strokes.
    for (int row = 0; row < 16; ++row) {
      const std::uint8_t bits = vga::kFont8x16[p.label * 16 + row];
      for (int bit = 0; bit < 8; ++bit)
        at(cellX + bit, 400 + row) = (bits & (0x80 >> bit)) != 0 ? p.attribute : 0;
    }
  }
  // The same order as places, since one index serves both arrays.
  const int barTops[] = {tops.blue, tops.red, tops.green};
  // A bar normally runs from its top down to row 478, just inside the frame: top 450 fills rows
  // 450 to 478, and top 478 leaves a single row. Only top 479 turns the range round, and min and
  // max then give rows 478 and 479.
  for (int i = 0; i < 3; ++i) {
    // A top on row 479 (level 1) covers the frame's bottom edge.
    for (int y = std::min(478, barTops[i]); y <= std::max(478, barTops[i]); ++y)
      for (int x = places[i].left; x <= places[i].right; ++x) at(x, y) = places[i].attribute;
  }
  return picture;
}

// Describes the first pixels that differ from the expected picture.
std::string PictureDifferences(const Display& display, const std::vector<int>& expected) {
  // Stays empty when the pictures agree, so callers compare the result with "" and a failure
  // prints the offending pixels by itself.
  std::string report;
  int shown = 0;
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      const int want = expected[y * 640 + x];
      const int got = display.PixelAt(x, y);
      const bool ok = want == -1 ? (got == kBackground || got == kDisc) : got == want;
      // The counter moves only on a mismatch, which caps the report at eight pixels even if the
      // whole screen is wrong.
      if (!ok && shown++ < 8) {
        report += "(" + std::to_string(x) + "," + std::to_string(y) + ") is " +
                  std::to_string(got) + ", wants " + std::to_string(want) + "; ";
      }
    }
  }
  return report;
}

int Draw(RandomGenerator& random) {
  return static_cast<int>(std::floor(random.Next() * 60.0f)) + 1;
}

// The six draws as the game makes them: red, green, blue, targetRed,
// [test], targetBlue, [test], targetGreen, [test]; a failed test starts
// again from red.
ChallengeState ReferenceDraws(std::uint32_t seed, int& restarts) {
  // Seeded once only. A restart goes on with the next numbers of the same sequence; seeding again
  // would repeat the failed draws for ever.
  RandomGenerator random;
  random.Seed(seed);
  ChallengeState s;
  restarts = 0;
  // Each continue passes through ++restarts, while the return skips it, so the count holds the
  // failed rounds alone. The place of each test matters too: a red match gives up after four
  // draws, a green one after six, and that decides where the next round starts in the sequence.
  for (;; ++restarts) {
    s.red = Draw(random);
    s.green = Draw(random);
    s.blue = Draw(random);
    s.targetRed = Draw(random);
    if (s.red == s.targetRed) continue;
    s.targetBlue = Draw(random);
    if (s.blue == s.targetBlue) continue;
    s.targetGreen = Draw(random);
    if (s.green == s.targetGreen) continue;
    return s;
  }
}

// Spreads count start clocks evenly over the day. The extra i * 7 keeps the seeds from being plain
// multiples of the stride: clock 3 lies three strides and 21 hundredths after midnight. The
// remainder keeps the result within one day.
std::int64_t SeedClock(int i, int count) {
  return (static_cast<std::int64_t>(i) * (kHundredthsPerDay / count) + i * 7) % kHundredthsPerDay;
}

TEST(ChallengeSetUp, DrawsLevelsUntilEveryTargetDiffersOverManySeeds) {
  constexpr int kSeeds = 3000;
  // A round fails with a chance of 1 - (59/60)^3, just under 5 percent, so about 148 of the 3000
  // seeds should restart. The bound at the end asks for more than 75, which shows that the restart
  // path was really exercised.
  int seedsWithRestarts = 0;
  for (int i = 0; i < kSeeds; ++i) {
    const std::int64_t clock = SeedClock(i, kSeeds);
    ScreenRig rig("", clock);
    ChallengeState state;
    // With no keys scripted the control loop never reaches a next screen, so the run ends with
    // nullopt and leaves the state as the set-up made it.
    ASSERT_EQ(rig.Run([&](Pc& pc) { return Challenge(pc, state); }), std::nullopt);

    int restarts = 0;
    // The clock value is itself the seed, so the reference can replay the game's draws from it.
    const ChallengeState want = ReferenceDraws(static_cast<std::uint32_t>(clock), restarts);
    if (restarts > 0) ++seedsWithRestarts;
    ASSERT_EQ(PlayerLevels(state), PlayerLevels(want)) << "clock " << clock;
    ASSERT_EQ(TargetLevels(state), TargetLevels(want)) << "clock " << clock;

    // What the player sees: the background and the disc in the drawn levels.
    const Levels background = PaletteLevels(rig.display(), kBackground);
    const Levels disc = PaletteLevels(rig.display(), kDisc);
    ASSERT_EQ(background, PlayerLevels(state));
    ASSERT_EQ(disc, TargetLevels(state));
    for (const int level :
         {background.red, background.green, background.blue, disc.red, disc.green, disc.blue}) {
      ASSERT_GE(level, 1);
      ASSERT_LE(level, 60);
    }
    // All three components must differ, not just one, so no part of the challenge is solved before
    // the first key.
    ASSERT_NE(background.red, disc.red) << "clock " << clock;
    ASSERT_NE(background.green, disc.green) << "clock " << clock;
    ASSERT_NE(background.blue, disc.blue) << "clock " << clock;
  }
  // About one challenge in twenty needs a second drawing.
  EXPECT_GT(seedsWithRestarts, kSeeds / 40);
}

TEST(ChallengeSetUp, PaintsBackgroundDiscFramesLabelsAndBars) {
  constexpr int kSeeds = 40;
  for (int i = 0; i < kSeeds; ++i) {
    ScreenRig rig("", SeedClock(i, kSeeds) + 12345);
    ChallengeState state;
    ASSERT_EQ(rig.Run([&](Pc& pc) { return Challenge(pc, state); }), std::nullopt);
    const Display& display = rig.display();
    ASSERT_EQ(display.mode(), ScreenMode::Vga640x480);

    // One row per level, counted up from row 480. Drawn levels 1 to 60 give tops 479 to 420, and
    // level 30 gives 450.
    const BarTops tops{480 - state.blue, 480 - state.red, 480 - state.green};
    EXPECT_EQ(Tops(state), tops);
    EXPECT_EQ(PictureDifferences(display, ExpectedChallenge(tops)), "")
        << "levels " << state.red << " " << state.green << " " << state.blue;

    // Radius 82: the disc reaches 82 pixels from its centre each way, no further.
    for (const auto& [dx, dy] :
         {std::pair{1, 0}, std::pair{-1, 0}, std::pair{0, 1}, std::pair{0, -1}}) {
      EXPECT_EQ(display.PixelAt(kDiscX + 82 * dx, kDiscY + 82 * dy), kDisc);
      EXPECT_EQ(display.PixelAt(kDiscX + 83 * dx, kDiscY + 83 * dy), kBackground);
    }

    // The disc is symmetric about its centre and holds no hole.
    for (int y = 150; y <= 330; ++y) {
      // -1 marks a row the disc does not touch. The scanned box is wider than the disc, so such
      // rows do occur, and the fill check below skips them.
      int first = -1, last = -1;
      for (int x = 220; x <= 420; ++x) {
        if (display.PixelAt(x, y) != kDisc) continue;
        if (first < 0) first = x;
        last = x;
        // Mirroring about 320 pairs column 238 with 402, the two ends of the middle row.
        ASSERT_EQ(display.PixelAt(2 * kDiscX - x, y), kDisc) << x << "," << y;
        ASSERT_EQ(display.PixelAt(x, 2 * kDiscY - y), kDisc) << x << "," << y;
      }
      // Every pixel between the row's first and last disc pixel must be disc too, which rules out
      // gaps that symmetry alone would let through.
      for (int x = first; first >= 0 && x <= last; ++x) ASSERT_EQ(display.PixelAt(x, y), kDisc);
    }

    const Palette& palette = display.palette();
    EXPECT_EQ(palette[2], (Rgb6{62, 62, 62}));
    EXPECT_EQ(palette[3], (Rgb6{63, 63, 63}));
    EXPECT_EQ(palette[6], (Rgb6{0, 0, 63}));
    EXPECT_EQ(palette[7], (Rgb6{0, 63, 0}));
    EXPECT_EQ(palette[8], (Rgb6{63, 0, 0}));
  }
}

// Plays from chosen start levels: the screen is drawn as the set-up draws
// it, then the control loop reads the keys.
struct Played {
  std::optional<Screen> next;
  ChallengeState state;
  std::int64_t nowUs = 0;
};

// Fills in the levels directly instead of drawing them at random, so each case knows its start.
// The bar tops are not set here; the cases expect them to follow from the start levels. The fixed
// targets 33, 34 and 35 differ from one another, so a mix-up of components shows in the disc's
// palette entry.
Played PlayFrom(ScreenRig& rig, Levels start) {
  Played played;
  played.state.red = start.red;
  played.state.green = start.green;
  played.state.blue = start.blue;
  played.state.targetRed = 33;
  played.state.targetGreen = 34;
  played.state.targetBlue = 35;
  played.next = rig.Run([&](Pc& pc) {
    EnterChallengeMode(pc);
    DrawChallengeScreen(pc, played.state);
    return RunChallengeLoop(pc, played.state);
  });
  played.nowUs = rig.pc().NowUs();
  return played;
}

// Levels are listed red, green, blue, but tops blue, red, green. next stays nullopt when the
// script runs out with the challenge still going.
struct KeyCase {
  const char* name;
  Levels start;
  const char* keys;
  Levels end;
  BarTops tops;
  std::optional<Screen> next = std::nullopt;
};

class ChallengeKeys : public ::testing::TestWithParam<KeyCase> {};

// Checks each key three ways: in the state, in the background's palette entry and in the pixels.
// The disc must keep its target colour throughout. Level and top are expected separately because
// they part at the limits: from level 60, three raises give level 63 but stop the top at 419, and
// one lowering then gives 62 and 420, not 418.
TEST_P(ChallengeKeys, MoveLevelsBarsAndBackground) {
  const KeyCase& c = GetParam();
  ScreenRig rig(c.keys);
  const Played played = PlayFrom(rig, c.start);

  EXPECT_EQ(played.next, c.next);
  EXPECT_EQ(PlayerLevels(played.state), c.end);
  EXPECT_EQ(Tops(played.state), c.tops);
  EXPECT_EQ(PaletteLevels(rig.display(), kBackground), c.end);
  EXPECT_EQ(PaletteLevels(rig.display(), kDisc), (Levels{33, 34, 35}));
  EXPECT_EQ(played.nowUs, 0) << "the loop polls without pause";
  EXPECT_EQ(PictureDifferences(rig.display(), ExpectedChallenge(c.tops)), "");
}

// Start levels (red, green, blue) 30 give bar tops 450.
INSTANTIATE_TEST_SUITE_P(
    Table, ChallengeKeys,
    ::testing::Values(
        KeyCase{"BlueUp", {30, 30, 30}, "1", {30, 30, 31}, {449, 450, 450}},
        KeyCase{"GreenUp", {30, 30, 30}, "3", {30, 31, 30}, {450, 450, 449}},
        KeyCase{"RedUp", {30, 30, 30}, "2", {31, 30, 30}, {450, 449, 450}},
        KeyCase{"BlueDownUpper", {30, 30, 30}, "Q", {30, 30, 29}, {451, 450, 450}},
        KeyCase{"BlueDownLower", {30, 30, 30}, "q", {30, 30, 29}, {451, 450, 450}},
        KeyCase{"GreenDownUpper", {30, 30, 30}, "E", {30, 29, 30}, {450, 450, 451}},
        KeyCase{"GreenDownLower", {30, 30, 30}, "e", {30, 29, 30}, {450, 450, 451}},
        KeyCase{"RedDownUpper", {30, 30, 30}, "W", {29, 30, 30}, {450, 451, 450}},
        KeyCase{"RedDownLower", {30, 30, 30}, "w", {29, 30, 30}, {450, 451, 450}},
        KeyCase{"OtherKeysChangeNothing",
                {30, 30, 30},
                "a 4 0 z SPACE TAB ESC UP DOWN F1 F12 DEL",
                {30, 30, 30},
                {450, 450, 450}},
        KeyCase{"SeveralSteps", {10, 20, 40}, "1 1 2 3 3 3 q w w e", {9, 22, 41}, {439, 471, 458}},
        KeyCase{"BlueHeldAt63", {30, 30, 60}, "1 1 1 1 1", {30, 30, 63}, {419, 450, 450}},
        KeyCase{"GreenHeldAt63", {30, 60, 30}, "3 3 3 3", {30, 63, 30}, {450, 450, 419}},
        KeyCase{"RedHeldAt63", {60, 30, 30}, "2 2 2 2", {63, 30, 30}, {450, 419, 450}},
        KeyCase{"TopClampOutlivesTheLevel", {30, 30, 60}, "1 1 1 Q", {30, 30, 62}, {420, 450, 450}},
        KeyCase{"BlueHeldAt0", {30, 30, 2}, "q q q q", {30, 30, 0}, {478, 450, 450}},
        KeyCase{"GreenHeldAt0", {30, 2, 30}, "e E e", {30, 0, 30}, {450, 450, 478}},
        KeyCase{"RedHeldAt0", {2, 30, 30}, "W w w", {0, 30, 30}, {450, 478, 450}},
        KeyCase{
            "BottomClampOutlivesTheLevel", {30, 30, 2}, "q q q 1", {30, 30, 1}, {477, 450, 450}},
        KeyCase{"LowerCaseXEnds",
                {30, 30, 30},
                "2 x 2",
                {31, 30, 30},
                {450, 449, 450},
                Screen::MainMenu},
        KeyCase{
            "UpperCaseXEnds", {30, 30, 30}, "X", {30, 30, 30}, {450, 450, 450}, Screen::MainMenu},
        KeyCase{"EnterEnds",
                {30, 30, 30},
                "3 ENTER 3",
                {30, 31, 30},
                {450, 450, 449},
                Screen::ChallengeVerdict}),
    test::CaseName());

TEST(ChallengeKeys, StartLevelOneCoversTheFrameEdgeUntilLowered) {
  // Level 1: the bar covers rows 478 and 479, the second the frame's edge.
  ScreenRig rig;
  // No keys here, so this is the set-up's own picture: 480 - 1 puts all three tops on row 479.
  Played played = PlayFrom(rig, {1, 1, 1});
  EXPECT_EQ(Tops(played.state), (BarTops{479, 479, 479}));
  EXPECT_EQ(PictureDifferences(rig.display(), ExpectedChallenge({479, 479, 479})), "");

  // A first lowering erases row 479 between the bar's columns.
  ScreenRig lowered("q w e");
  // Lowering usually moves a top down one row, but here it goes from 479 up to 478, the lowest row
  // the loop allows.
  played = PlayFrom(lowered, {1, 1, 1});
  EXPECT_EQ(PlayerLevels(played.state), (Levels{0, 0, 0}));
  EXPECT_EQ(Tops(played.state), (BarTops{478, 478, 478}));
  // The expected picture has an unbroken frame edge on row 479. The lowered bars leave black
  // there, though only across their own columns, so the frame's side columns keep the outline.
  std::vector<int> want = ExpectedChallenge({478, 478, 478});
  for (const BarPlace& p : {kBlue, kRed, kGreen})
    for (int x = p.left; x <= p.right; ++x) want[479 * 640 + x] = 0;
  EXPECT_EQ(PictureDifferences(lowered.display(), want), "");
}

TEST(ChallengeKeys, KeyTypedAheadInTheMenuIsReadAtTheFirstPoll) {
  constexpr std::int64_t kClock = 4'321'000;
  // Both rigs start at the same clock and so draw the same levels. The run without the extra key
  // then supplies the start levels for the run with it.
  ScreenRig plain("1", kClock);
  ScreenRig typedAhead("1 2", kClock);
  plain.RunProgramFrom(Screen::MainMenu);
  typedAhead.RunProgramFrom(Screen::MainMenu);
  ASSERT_EQ(typedAhead.display().mode(), ScreenMode::Vga640x480);

  const Levels start = PaletteLevels(plain.display(), kBackground);
  const Levels raised = PaletteLevels(typedAhead.display(), kBackground);
  // Drawn levels end at 60, so one raise cannot meet the limit of 63 and the difference is exactly
  // one.
  EXPECT_EQ(raised, (Levels{start.red + 1, start.green, start.blue}));
  EXPECT_EQ(PaletteLevels(typedAhead.display(), kDisc), PaletteLevels(plain.display(), kDisc));
  // The bar must have grown with the level: for a raised level of 31 its first row is 449.
  EXPECT_EQ(typedAhead.display().PixelAt(kRed.left, 480 - raised.red), kRedBar);
  EXPECT_EQ(typedAhead.display().PixelAt(kRed.left, 479 - raised.red), 0);
}

}  // namespace
}  // namespace prismatollo
