// The main menu as a player sees it, and the keys it takes and drops.
#include "screens/menu/main_menu.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "mode13_picture.h"
#include "screens/menu/framed_panel.h"
#include "support/screen_reader.h"
#include "support/screen_test.h"
#include "support/table_cases.h"

namespace prismatollo {
namespace {

using test::operator<<;  // a table case prints as its name

using test::CellAttribute;
using test::CellIsOpaque;
using test::ReadRow;
using test::ScreenRig;
using test::Snapshot;
using test::TextAttribute;

// PageDifferences takes this as its edge attribute. PixelFor tests the edge before it looks at a
// cell, so the outline wins over whatever a cell would draw there.
constexpr int kOutlineAttribute = 47;

// The expected page, built apart from the menu's own drawing code. Put counts rows and columns
// from 1. The title must be ten characters long, since it fills columns 16 to 25 between the bars
// that PutFramedPanel sets at 15 and 26.
Mode13Page MenuPage() {
  Mode13Page page;
  page.PutFramedPanel("Main  Menu");
  page.Put(10, 10, "(1) Begin Challenge", 40);
  page.Put(13, 10, "(2) Help", 42);
  page.Put(16, 10, "(3) Quit", 44);
  page.Put(20, 7, "Please enter your choice: ", 7);
  return page;
}

TEST(MainMenu, ShowsPanelChoicesPromptAndOutline) {
  ScreenRig rig;
  EXPECT_EQ(rig.Run(MainMenu), std::nullopt) << "the menu waits for a key";
  const Display& display = rig.display();

  ASSERT_EQ(display.mode(), ScreenMode::Vga320x200);
  EXPECT_EQ(display.palette(), DefaultPalette());

  struct Line {
    int row, column;
    std::string text;
    int attribute;
  };
  // Row 3 is listed twice because it mixes two attributes. The whole row checks the text and
  // expects -2 for the mixture, then the title alone is checked for its own attribute.
  const Line lines[] = {
      {2, 15, "\xDA\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xBF", 36},
      {3, 15, "\xB3Main  Menu\xB3", -2},  // frame 36, title 32
      {3, 16, "Main  Menu", 32},
      {4, 15, "\xC6\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xB5", 36},
      {5, 3,
       "\xDA\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xD9          \xC0"
       "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xBF",
       36},
      {10, 10, "(1) Begin Challenge", 40},
      {13, 10, "(2) Help", 42},
      {16, 10, "(3) Quit", 44},
      {20, 7, "Please enter your choice: ", 7},
      {22, 3, "\xC0" + std::string(34, '\xC4') + "\xD9", 36},
  };
  for (const Line& line : lines) {
    const int length = static_cast<int>(line.text.size());
    EXPECT_EQ(ReadRow(display, line.row, line.column, length), line.text) << "row " << line.row;
    EXPECT_EQ(TextAttribute(display, line.row, line.column, length), line.attribute)
        << "row " << line.row;
    for (int column = line.column; column < line.column + length; ++column)
      EXPECT_TRUE(CellIsOpaque(display, line.row, column)) << line.row << "," << column;
  }
  // These rows lie between the corners in rows 5 and 22, where only the side bars of the frame
  // stand.
  for (int row = 6; row <= 21; ++row) {
    EXPECT_EQ(ReadRow(display, row, 3, 1), "\xB3") << "row " << row;
    EXPECT_EQ(ReadRow(display, row, 38, 1), "\xB3") << "row " << row;
    EXPECT_EQ(CellAttribute(display, row, 38), 36) << "row " << row;
  }

  // The one-pixel outline of attribute 47 runs round the whole screen.
  for (int x = 0; x < 320; ++x) {
    ASSERT_EQ(display.PixelAt(x, 0), kOutlineAttribute) << x;
    ASSERT_EQ(display.PixelAt(x, 199), kOutlineAttribute) << x;
  }
  for (int y = 0; y < 200; ++y) {
    ASSERT_EQ(display.PixelAt(0, y), kOutlineAttribute) << y;
    ASSERT_EQ(display.PixelAt(319, y), kOutlineAttribute) << y;
  }

  // And nothing else is on the screen: every pixel as the page says.
  EXPECT_EQ(PageDifferences(display, MenuPage(), kOutlineAttribute), "");
  // The prompt fills 26 columns from column 7 of row 20, so it ends in column 32. The cursor is
  // expected at the start of the next row, not behind the prompt.
  EXPECT_EQ(display.cursorRow(), 21);
  EXPECT_EQ(display.cursorColumn(), 1);
}

// The menu looks the same whatever came before it.
struct RoadCase {
  const char* name;
  const char* keys;  // from the menu's first entry
};

class MenuAfter : public ::testing::TestWithParam<RoadCase> {};

// The first rig gives the reference picture. The second plays the keys through the whole program,
// and keysRanOut confirms that the script was used up, so the picture compared is the one left
// after the last key.
TEST_P(MenuAfter, LooksTheSameAsTheFirstTime) {
  ScreenRig first;
  first.Run(MainMenu);
  const Frame fresh = Snapshot(first.display());

  ScreenRig rig(GetParam().keys);
  EXPECT_EQ(rig.RunProgramFrom(Screen::MainMenu), 0);
  EXPECT_TRUE(rig.host().keysRanOut());
  const Frame again = Snapshot(rig.display());
  EXPECT_EQ(again.mode, ScreenMode::Vga320x200);
  // Compared inside EXPECT_TRUE so that a failure does not print 64000 pixels. PageDifferences
  // below names the first eight that are wrong.
  EXPECT_TRUE(again.pixels == fresh.pixels);
  EXPECT_EQ(again.palette, DefaultPalette()) << "the mode change restores the palette";
  EXPECT_EQ(PageDifferences(rig.display(), MenuPage(), kOutlineAttribute), "");
}

// Each copy ends in a blank, so results can be joined without running two keys together: Repeat("1
// x", 2) gives "1 x 1 x ".
std::string Repeat(const std::string& keys, int times) {
  std::string all;
  for (int i = 0; i < times; ++i) all += keys + " ";
  return all;
}

// RoadCase keeps only the pointer from c_str(), so this string has to outlive the test cases and
// stay unchanged. It holds 40 + 20 + 20 + 20 = 100 repeats.
const std::string kManyRoundTrips =
    Repeat("1 x", 40) + Repeat("2 a", 20) + Repeat("1 3 e ENTER UP", 20) + Repeat("1 X", 20);

INSTANTIATE_TEST_SUITE_P(Roads, MenuAfter,
                         ::testing::Values(RoadCase{"ChallengeAbandoned", "1 x"},
                                           RoadCase{"ChallengeAbandonedUpperCase", "1 2 2 w X"},
                                           RoadCase{"Verdict", "1 ENTER a"},
                                           RoadCase{"HelpPage", "2 F1"},
                                           RoadCase{"ManyRoundTrips", kManyRoundTrips.c_str()}),
                         test::CaseName());

// The screen is already in the menu's mode and filled with attribute 100. The page wants 0
// wherever nothing is drawn, so any leftover pixel is reported.
TEST(MainMenu, ClearsWhatAMode13ScreenLeft) {
  ScreenRig rig;
  rig.display().SetScreenMode(ScreenMode::Vga320x200);
  rig.display().FillBox({0, 0}, {319, 199}, 100);
  rig.display().SetPaletteEntry(100, 0x3F);
  rig.Run(MainMenu);
  EXPECT_EQ(PageDifferences(rig.display(), MenuPage(), kOutlineAttribute), "");
}

// The two shots enclose the dropped keys. Comparing generations also catches a redraw that puts
// back the same picture, which a pixel comparison would miss.
TEST(MainMenu, DropsEveryOtherKeyWithoutRedrawing) {
  // Letters, digits, ENTER, "x", blanks and keys without a character.
  ScreenRig rig(
      "shot:drawn a Q x X 4 0 ENTER SPACE ESC BACKSPACE TAB UP DOWN LEFT RIGHT HOME END PGUP PGDN "
      "INS DEL F1 F2 F3 F10 F12 ! shot:after");
  EXPECT_EQ(rig.Run(MainMenu), std::nullopt) << "no key left the menu";
  ASSERT_EQ(rig.shotGenerations().size(), 2u);
  EXPECT_EQ(rig.shotGenerations()[1], rig.shotGenerations()[0]) << "nothing was redrawn";
  EXPECT_EQ(rig.display().generation(), rig.shotGenerations()[0]);
  EXPECT_TRUE(rig.pc().keys().empty()) << "every key was read";
  EXPECT_EQ(PageDifferences(rig.display(), MenuPage(), kOutlineAttribute), "");
}

struct ChoiceCase {
  const char* name;
  const char* keys;
  Screen next;
};

class MenuChoice : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(MenuChoice, LeadsToItsScreen) {
  ScreenRig rig(GetParam().keys);
  EXPECT_EQ(rig.Run(MainMenu), GetParam().next);
  EXPECT_EQ(rig.pc().NowUs(), 0) << "the menu polls without pause";
}

// The first key that is a choice decides: "F1 2 1" leads to the help screen although 1 follows,
// and "x 0 1 3" to the challenge although 3 follows.
INSTANTIATE_TEST_SUITE_P(
    Keys, MenuChoice,
    ::testing::Values(ChoiceCase{"One", "1", Screen::Challenge},
                      ChoiceCase{"Two", "2", Screen::HelpScreen},
                      ChoiceCase{"Three", "3", Screen::CreditsScreen},
                      ChoiceCase{"ThreeAfterOthers", "a ENTER UP 3", Screen::CreditsScreen},
                      ChoiceCase{"TwoAfterF1", "F1 2 1", Screen::HelpScreen},
                      ChoiceCase{"OneAfterOthers", "x 0 1 3", Screen::Challenge}),
    test::CaseName());

// The single key is spent in the menu, so the program ends with the help page still showing. The
// clock at 0 shows that no wait came between the two screens.
TEST(MainMenu, KeyTypedAheadShowsTheHelpPageAtOnce) {
  ScreenRig rig("2");
  EXPECT_EQ(rig.RunProgramFrom(Screen::MainMenu), 0);
  EXPECT_EQ(rig.pc().NowUs(), 0);
  EXPECT_EQ(ReadRow(rig.display(), 3, 16, 10), "H  e  l  p");
  EXPECT_EQ(ReadRow(rig.display(), 24, 12, 13), "  Hit any key");
}

}  // namespace
}  // namespace prismatollo
