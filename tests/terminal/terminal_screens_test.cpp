// Every screen in a real terminal (tmux): its text and colours cell for
// cell as the headless host draws the same screen, the challenge's levels
// as the colours of its cells, the verdict's lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screens/presentation/credits_screen.h"
#include "support/expected_verdict.h"
#include "support/screen_test.h"
#include "terminal/terminal_expect.h"
#include "terminal/tmux_pane.h"

namespace prismatollo {
namespace {

using test::Difference;
using test::ExpectedCells;
using test::GameCommand;
using test::ScreenRig;
using test::TmuxPane;

// The display at the end of a headless run from `first` with `keys`.
std::vector<TerminalCell> Expected(Screen first, const std::string& keys, int columns, int rows) {
  ScreenRig rig(keys);
  rig.RunProgramFrom(first);
  return ExpectedCells(rig.display(), columns, rows);
}

// Waits until the pane shows `expected`; the last difference on failure.
::testing::AssertionResult Shows(TmuxPane& pane, const std::vector<TerminalCell>& expected,
                                 ColourDepth depth = ColourDepth::TrueColour) {
  std::string difference;
  const bool shown = pane.WaitFor([&] {
    difference = Difference(pane.Cells(), expected, pane.columns(), pane.rows(), depth);
    return difference.empty();
  });
  if (shown) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << difference << "\n" << pane.Dump();
}

class TerminalSizes : public ::testing::TestWithParam<std::pair<int, int>> {};

TEST_P(TerminalSizes, MenuHelpAndMenuAgainAreTheHeadlessHostsScreens) {
  const auto [columns, rows] = GetParam();
  TmuxPane pane(columns, rows, GameCommand("--count-us 1"));
  ASSERT_TRUE(pane.started());
  ASSERT_TRUE(Shows(pane, Expected(Screen::IntroSequence, "", columns, rows)));
  const std::vector<std::string> lines = pane.Lines();
  bool menuLine = false;
  for (const std::string& line : lines) {
    menuLine = menuLine || line.find(test::TwoCellText("(1) Begin Challenge")) != std::string::npos;
  }
  EXPECT_TRUE(menuLine) << pane.Dump();
  pane.SendKeys({"2"});
  ASSERT_TRUE(Shows(pane, Expected(Screen::IntroSequence, "2", columns, rows)));
  pane.SendKeys({"x"});
  ASSERT_TRUE(Shows(pane, Expected(Screen::IntroSequence, "2 x", columns, rows)));
}

INSTANTIATE_TEST_SUITE_P(Terminal, TerminalSizes,
                         ::testing::Values(std::pair{80, 30}, std::pair{132, 43}),
                         [](const auto& info) {
                           return std::to_string(info.param.first) + "x" +
                                  std::to_string(info.param.second);
                         });

TEST(TerminalScreens, CreditsAndAppealAreTextCellForCell) {
  // The whole run goes by the pause count: the intro, the credits and the
  // appeal's wait before its last line take 70 000 counts and the intro's
  // notes 2.3 s. The credits stand for 17000 counts, 1.7 s here: many
  // readings of the pane (one every 20 ms) on a loaded machine.
  TmuxPane pane(80, 30, GameCommand("--count-us 100"));
  ASSERT_TRUE(pane.started());
  ASSERT_TRUE(pane.WaitForText(test::TwoCellText("(3) Quit")));
  pane.SendKeys({"3"});
  ScreenRig credits;
  credits.Run(CreditsScreen);
  ASSERT_TRUE(Shows(pane, ExpectedCells(credits.display(), 80, 30)));
  ASSERT_TRUE(pane.WaitForText("Wardrobe Designed By: Quil Vorlake and Talen Ostervand"));
  ASSERT_TRUE(Shows(pane, Expected(Screen::CreditsScreen, "", 80, 30)));
  ASSERT_TRUE(pane.WaitForText(
      "To obtain an order form, press `D' and make sure that your printer is on."));
}

TEST(TerminalScreens, TheMenuInTheNearestOf256AndOf16Colours) {
  const struct {
    const char* environment;
    ColourDepth depth;
  } cases[] = {{"COLORTERM= TERM=xterm-256color", ColourDepth::Colours256},
               {"COLORTERM= TERM=xterm-16color", ColourDepth::Colours16},
               // The Linux console shows bright backgrounds dark: they come
               // as their nearest dark colours.
               {"COLORTERM= TERM=linux", ColourDepth::Colours16DarkBackgrounds}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.environment);
    TmuxPane pane(80, 30, GameCommand("--count-us 1", c.environment));
    ASSERT_TRUE(pane.started());
    EXPECT_TRUE(Shows(pane, Expected(Screen::IntroSequence, "", 80, 30), c.depth));
  }
}

// The 6-bit level an 8-bit channel shows; -1 if none does.
int LevelOf(std::uint8_t channel) {
  for (int level = 0; level <= 63; ++level) {
    if (DacLevelTo8Bit(static_cast<std::uint8_t>(level)) == channel) return level;
  }
  return -1;
}

struct Levels {
  int red = -1, green = -1, blue = -1;
  bool operator==(const Levels&) const = default;
};

Levels LevelsOf(const test::PaneColour& colour) {
  if (!colour.set) return {};
  return {LevelOf(colour.red), LevelOf(colour.green), LevelOf(colour.blue)};
}

TEST(TerminalScreens, ChallengeLevelsShowInTheBackgroundsColourAndTheVerdictReads) {
  TmuxPane pane(80, 30, GameCommand("--count-us 1"));
  ASSERT_TRUE(pane.started());
  ASSERT_TRUE(pane.WaitForText(test::TwoCellText("(1) Begin Challenge")));
  pane.SendKeys({"1"});
  // The bars' labels come after the background and the disc have their
  // colours.
  ASSERT_TRUE(pane.WaitFor([&] { return test::ChallengeLabelsShown(pane); })) << pane.Dump();
  // Row 15, column 10 is background left of the disc, column 40 inside it.
  const auto background = [&] { return LevelsOf(pane.Cells()[15][10].background); };
  const auto disc = [&] { return LevelsOf(pane.Cells()[15][40].background); };
  Levels level;
  ASSERT_TRUE(pane.WaitFor([&] {
    level = background();
    return level.red >= 0 && level.green >= 0 && level.blue >= 0 && !(level == disc());
  })) << pane.Dump();
  const Levels target = disc();
  ASSERT_GE(target.red, 0);
  // Each level key moves its component by one, in the colour of the cells.
  const struct {
    const char* up;
    const char* down;
    int Levels::*component;
  } keys[] = {{"2", "w", &Levels::red}, {"1", "q", &Levels::blue}, {"3", "e", &Levels::green}};
  for (const auto& key : keys) {
    const bool raise = level.*key.component < 63;
    pane.SendKeys({raise ? key.up : key.down});
    Levels next = level;
    next.*key.component += raise ? 1 : -1;
    ASSERT_TRUE(pane.WaitFor([&] { return background() == next; })) << key.up;
    EXPECT_EQ(disc(), target);
    level = next;
  }
  pane.SendKeys({"Enter"});
  const std::vector<std::string> expected = {
      test::ExpectedVerdictLine("Red", level.red - target.red),
      test::ExpectedVerdictLine("Blue", level.blue - target.blue),
      test::ExpectedVerdictLine("Green", level.green - target.green)};
  // Rows 25 to 27 from column 25, as cells.
  const auto verdictRow = [&](const std::vector<std::vector<test::PaneCell>>& cells, int i) {
    std::string text;
    for (std::size_t column = 24; column < 24 + expected[static_cast<std::size_t>(i)].size();
         ++column) {
      text += cells.at(static_cast<std::size_t>(24 + i)).at(column).text;
    }
    return text;
  };
  ASSERT_TRUE(pane.WaitFor([&] {
    const auto cells = pane.Cells();
    for (int i = 0; i < 3; ++i) {
      if (cells.size() < 27 || verdictRow(cells, i) != expected[static_cast<std::size_t>(i)]) {
        return false;
      }
    }
    return true;
  })) << expected[0]
      << "\n"
      << expected[1] << "\n"
      << expected[2] << "\n"
      << pane.Dump();
  // The verdict's lines are in the verdict's grey on black.
  const test::PaneCell cell = pane.Cells()[24][24];
  EXPECT_EQ(cell.foreground, (test::PaneColour{true, 251, 251, 251}));
  EXPECT_EQ(cell.background, (test::PaneColour{true, 0, 0, 0}));
}

}  // namespace
}  // namespace prismatollo
