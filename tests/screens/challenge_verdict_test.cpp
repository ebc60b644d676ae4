// The verdict as a player reads it over the challenge's screen.
#include "screens/challenge/challenge_verdict.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "screens/challenge/challenge.h"
#include "support/screen_reader.h"
#include "support/screen_test.h"
#include "support/table_cases.h"

namespace prismatollo {
namespace {

using test::operator<<;  // a table case prints as its name

using test::CellIsOpaque;
using test::ReadRow;
using test::ScreenRig;
using test::Snapshot;
using test::TextAttribute;

// Text columns count from 1, so the verdict starts at pixel 192. Its attribute 2 is separate from
// the six that the challenge paints with.
constexpr int kVerdictColumn = 25;
constexpr int kVerdictAttribute = 2;

// Differences (player minus target) of red, blue and green.
struct Differences {
  // The order is red, blue, green, as the verdict's rows run. It differs from Levels in the
  // challenge's tests, so read the braced cases with care.
  int red = 0;
  int blue = 0;
  int green = 0;
};

// A target for each difference that keeps the player's level in 0 to 63.
int TargetFor(int difference) {
  // Aims at a player level of 30 and gives way at the ends. Difference 5 gives target 25 and
  // player 30; 62 gives target 1 and player 63; -60 gives target 60 and player 0.
  return std::clamp(30 - difference, 1, 60);
}

// Adds each difference to the clamped target, so the difference is exact even where the clamp
// moved the target. The bar tops are left unset.
ChallengeState StateFor(const Differences& d) {
  ChallengeState state;
  state.targetRed = TargetFor(d.red);
  state.targetBlue = TargetFor(d.blue);
  state.targetGreen = TargetFor(d.green);
  state.red = state.targetRed + d.red;
  state.blue = state.targetBlue + d.blue;
  state.green = state.targetGreen + d.green;
  return state;
}

// Rows count from 1, and the text always starts in kVerdictColumn.
struct Written {
  int row;
  std::string text;
};

struct Judged {
  std::optional<Screen> next;
  Frame before;  // the challenge's screen as the loop left it
};

// Draws a challenge, then lets the verdict judge `state`.
Judged Judge(ScreenRig& rig, const ChallengeState& state) {
  // The picture is drawn from a copy held to levels 1 to 60, the range the set-up produces, while
  // the verdict receives the uncut state. Otherwise level 63 would put a bar top at 417, above its
  // frame. The snapshot has to fall between drawing and judging, since it is what the verdict's
  // changes are measured against.
  Judged judged;
  judged.next = rig.Run([&](Pc& pc) {
    EnterChallengeMode(pc);
    ChallengeState drawn = state;
    drawn.red = std::clamp(state.red, 1, 60);
    drawn.green = std::clamp(state.green, 1, 60);
    drawn.blue = std::clamp(state.blue, 1, 60);
    DrawChallengeScreen(pc, drawn);
    judged.before = Snapshot(pc.display());
    return ChallengeVerdict(pc, state);
  });
  return judged;
}

// The verdict's rows must read as given, in attribute 2 in opaque cells,
// and every other pixel must be as the challenge left it.
void ExpectVerdict(const Display& display, const Frame& before,
                   const std::vector<Written>& written) {
  // Marks every pixel that belongs to a verdict cell, so the comparison below can leave those out.
  std::vector<bool> inText(640 * 480, false);
  for (const Written& line : written) {
    const int length = static_cast<int>(line.text.size());
    EXPECT_EQ(ReadRow(display, line.row, kVerdictColumn, length), line.text) << "row " << line.row;
    EXPECT_EQ(TextAttribute(display, line.row, kVerdictColumn, length), kVerdictAttribute);
    for (int column = kVerdictColumn; column < kVerdictColumn + length; ++column) {
      EXPECT_TRUE(CellIsOpaque(display, line.row, column)) << line.row << "," << column;
      // Cells are 8 by 16 pixels: row 25, column 25 covers pixel rows 384 to 399 and columns 192
      // to 199.
      for (int y = (line.row - 1) * 16; y < line.row * 16; ++y)
        for (int x = (column - 1) * 8; x < column * 8; ++x) inText[y * 640 + x] = true;
    }
  }
  // Counts instead of asserting per pixel, so a stray repaint gives one failure and not thousands.
  int changed = 0;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x)
      if (!inText[y * 640 + x] && display.PixelAt(x, y) != before.pixels[y * 640 + x]) ++changed;
  EXPECT_EQ(changed, 0) << "pixels changed outside the verdict's text";
  EXPECT_TRUE(display.palette() == before.palette);
}

// The one line a component gets for its difference.
std::string LineFor(const std::string& name, int d) {
  // The order of the tests matters: zero first, then beyond ten either way, which leaves 1 to 10
  // on each side for the close lines. Ten itself is still close, and -4 is printed as 4. Only the
  // far-too-low line ends in a full stop.
  if (d == 0) return "You did it!  " + name + " is a Perfect match!";
  if (d > 10) return name + " was too high";
  if (d < -10) return name + " was too low.";
  if (d > 0) return "Close, " + name + " was only " + std::to_string(d) + " too high";
  return "Close, " + name + " was only " + std::to_string(-d) + " too low";
}

struct VerdictCase {
  const char* name;
  int d;
  std::string line;  // for red; blue and green read the same with their names
};

class VerdictLines : public ::testing::TestWithParam<VerdictCase> {};

TEST_P(VerdictLines, EachComponentGetsItsLine) {
  const VerdictCase& c = GetParam();
  // Holds LineFor against the text spelled out in the table, so the blue and green lines built
  // from it rest on checked wording.
  ASSERT_EQ(LineFor("Red", c.d), c.line);

  ScreenRig rig("a");
  // All three components get the same difference, so one case covers the wording for each of them.
  const ChallengeState state = StateFor({c.d, c.d, c.d});
  const Judged judged = Judge(rig, state);
  EXPECT_EQ(judged.next, Screen::MainMenu);

  std::vector<Written> written = {
      {25, c.line}, {26, LineFor("Blue", c.d)}, {27, LineFor("Green", c.d)}};
  // The two praise rows appear only when nothing is off. In the other cases they are not listed,
  // so ExpectVerdict requires those pixels to be unchanged.
  if (c.d == 0) {
    written.push_back({28, "You are an excellent Player!"});
    written.push_back({29, "You got them all correct!"});
  }
  ExpectVerdict(rig.display(), judged.before, written);
}

INSTANTIATE_TEST_SUITE_P(
    Table, VerdictLines,
    ::testing::Values(VerdictCase{"Equal", 0, "You did it!  Red is a Perfect match!"},
                      VerdictCase{"OneAbove", 1, "Close, Red was only 1 too high"},
                      VerdictCase{"NineAbove", 9, "Close, Red was only 9 too high"},
                      VerdictCase{"TenAbove", 10, "Close, Red was only 10 too high"},
                      VerdictCase{"ElevenAbove", 11, "Red was too high"},
                      VerdictCase{"OneBelow", -1, "Close, Red was only 1 too low"},
                      VerdictCase{"NineBelow", -9, "Close, Red was only 9 too low"},
                      VerdictCase{"TenBelow", -10, "Close, Red was only 10 too low"},
                      VerdictCase{"ElevenBelow", -11, "Red was too low."},
                      VerdictCase{"HighestAbove", 62, "Red was too high"},
                      VerdictCase{"LowestBelow", -60, "Red was too low."}),
    test::CaseName());

// Differences are listed red, blue, green: {5, -20, 10} reads as red close, blue too low and green
// close.
struct MixCase {
  const char* name;
  Differences d;
};

class VerdictMix : public ::testing::TestWithParam<MixCase> {};

// Each of the first three cases leaves a single component off by one, so praise that overlooked
// any one of them would show up as changed pixels in rows 28 and 29.
TEST_P(VerdictMix, PraiseOnlyWhenAllThreeMatch) {
  const Differences& d = GetParam().d;
  ScreenRig rig("ENTER");
  const Judged judged = Judge(rig, StateFor(d));
  EXPECT_EQ(judged.next, Screen::MainMenu);
  // Rows 28 and 29 stay as the challenge left them.
  ExpectVerdict(rig.display(), judged.before,
                {{25, LineFor("Red", d.red)},
                 {26, LineFor("Blue", d.blue)},
                 {27, LineFor("Green", d.green)}});
}

INSTANTIATE_TEST_SUITE_P(Table, VerdictMix,
                         ::testing::Values(MixCase{"GreenOffByOne", {0, 0, 1}},
                                           MixCase{"RedOffByOne", {-1, 0, 0}},
                                           MixCase{"BlueOffByOne", {0, 1, 0}},
                                           MixCase{"AllDifferent", {5, -20, 10}},
                                           MixCase{"FarApart", {-60, 62, -10}}),
                         test::CaseName());

// With an empty script the verdict has nothing to end it, so the run yields no next screen.
TEST(ChallengeVerdict, WaitsForAKey) {
  ScreenRig rig;
  EXPECT_EQ(Judge(rig, StateFor({3, 0, -4})).next, std::nullopt);
}

class VerdictKeys : public ::testing::TestWithParam<const char*> {};

// Includes keys that mean something in the challenge, such as "x" and "1", and keys without a
// character. The key must also be gone from the buffer, or the menu would act on it.
TEST_P(VerdictKeys, AnyKeyGoesBackToTheMenu) {
  ScreenRig rig(GetParam());
  EXPECT_EQ(Judge(rig, StateFor({0, 2, 0})).next, Screen::MainMenu);
  EXPECT_TRUE(rig.pc().keys().empty());
}

INSTANTIATE_TEST_SUITE_P(Keys, VerdictKeys,
                         ::testing::Values("a", "x", "1", "ENTER", "ESC", "UP", "F12", "HOME"));

// "1" starts the challenge, the first ENTER ends it and the second answers the verdict. The clock
// still reads zero at the end, so no pause lies anywhere on that path.
TEST(ChallengeVerdict, SecondEnterTypedQuicklyBringsBackTheMenu) {
  ScreenRig rig("1 shot:challenge ENTER ENTER");
  EXPECT_EQ(rig.RunProgramFrom(Screen::MainMenu), 0);
  EXPECT_EQ(rig.display().mode(), ScreenMode::Vga320x200);
  EXPECT_EQ(ReadRow(rig.display(), 10, 10, 19), "(1) Begin Challenge");
  EXPECT_EQ(rig.pc().NowUs(), 0);
}

}  // namespace
}  // namespace prismatollo
