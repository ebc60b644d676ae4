// The help page as a player reads it, and the panel it shares with the menu.
#include "screens/menu/help_screen.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "mode13_picture.h"
#include "screens/menu/framed_panel.h"
#include "screens/menu/main_menu.h"
#include "support/screen_reader.h"
#include "support/screen_test.h"

namespace prismatollo {
namespace {

using test::CellIsOpaque;
using test::ReadRow;
using test::ScreenRig;
using test::Snapshot;
using test::TextAttribute;

// Rows and columns count from 1. A line of the page that changes colour takes one entry per
// colour, the second starting in the column after the first ends.
struct HelpLine {
  int row, column;
  const char* text;
  int attribute;
};

// Every text of the page where it stands; rows 6 and 11 change colour
// mid-line.
constexpr HelpLine kHelpLines[] = {
    {6, 4, "Purpose:", 48},
    {6, 12, " The idea of this program", 7},
    {7, 4, "   is to match the colour of the ", 7},
    {8, 4, "   background with the colour of ", 7},
    {9, 4, "   the inner circle. ", 7},
    {11, 4, "Controls:", 44},
    {11, 13, " The control keys that", 7},
    {12, 4, "   you can use are: ", 7},
    {13, 4, "   Blue:    Up - `1'", 15},
    {14, 4, "          Down - `Q'", 15},
    {15, 4, "   Red:     Up - `2'", 15},
    {16, 4, "          Down - `W'", 15},
    {17, 4, "   Green:   Up - `3'", 15},
    {18, 4, "          Down - `E'", 15},
    {19, 4, "   Hit ENTER ( <\xC4\xD9 ) when you", 7},
    {20, 4, "   think that the colours match.", 7},
    {21, 4, "   Hit `X' to end early.", 7},
    {24, 12, "  Hit any key", 52},
};

// Builds the expected page independently of the screen's own code: the frame first, then each text
// at its place.
Mode13Page HelpPage() {
  Mode13Page page;
  page.PutFramedPanel("H  e  l  p");
  for (const HelpLine& line : kHelpLines)
    page.Put(line.row, line.column, line.text, line.attribute);
  return page;
}

// The help page as the menu's "2" brings it up.
class HelpScreenTest : public ::testing::Test {
 protected:
  // The "2" is the whole script, so the help page is still on the screen when the run ends and
  // each test reads it from there.
  HelpScreenTest() : rig_("2") { rig_.RunProgramFrom(Screen::MainMenu); }
  ScreenRig rig_;
};

TEST_F(HelpScreenTest, ReadsAsWrittenRowByRow) {
  const Display& display = rig_.display();
  ASSERT_EQ(display.mode(), ScreenMode::Vga320x200);
  EXPECT_EQ(display.palette(), DefaultPalette());

  // Character B3 is the title box's upright line. Reading from column 15 takes in both sides with
  // the ten title characters in columns 16 to 25 between them.
  EXPECT_EQ(ReadRow(display, 3, 15, 12), "\xB3H  e  l  p\xB3");
  EXPECT_EQ(TextAttribute(display, 3, 16, 10), 32);
  for (const HelpLine& line : kHelpLines) {
    const int length = static_cast<int>(std::string(line.text).size());
    EXPECT_EQ(ReadRow(display, line.row, line.column, length), line.text) << "row " << line.row;
    EXPECT_EQ(TextAttribute(display, line.row, line.column, length), line.attribute)
        << "row " << line.row;
    // Opacity is checked cell by cell because blanks within a text must also cover what lies
    // behind them, which reading the characters alone would not show.
    for (int column = line.column; column < line.column + length; ++column)
      EXPECT_TRUE(CellIsOpaque(display, line.row, column)) << line.row << "," << column;
  }

  // Rows 6 and 11 read as one line each; the ENTER key is pictured by the
  // box characters 196 and 217.
  EXPECT_EQ(ReadRow(display, 6, 4, 33), "Purpose: The idea of this program");
  // The two colour pieces meet without a gap: "Controls:" fills columns 4 to 12 and the rest
  // starts in column 13, giving 9 + 22 = 31 characters.
  EXPECT_EQ(ReadRow(display, 11, 4, 31), "Controls: The control keys that");
  EXPECT_EQ(ReadRow(display, 19, 20, 2), "\xC4\xD9");
  // Row 10 is the one row in the frame without text.
  EXPECT_EQ(ReadRow(display, 10, 4, 34), std::string(34, ' '));

  // Nothing else: no outline round the screen, every pixel as the page says.
  EXPECT_EQ(PageDifferences(display, HelpPage(), -1), "");
  EXPECT_EQ(display.cursorRow(), 24) << "the prompt has no line end";
  // The prompt's 13 characters start in column 12, which leaves the cursor in column 25.
  EXPECT_EQ(display.cursorColumn(), 25);
  EXPECT_EQ(display.foreground(), 52);
}

TEST_F(HelpScreenTest, PanelMatchesTheMenusApartFromTheTitle) {
  // Without keys the menu stays on the screen and can be compared with the help page.
  ScreenRig menuRig;
  menuRig.Run(MainMenu);
  const Display& menu = menuRig.display();
  const Display& help = rig_.display();

  // The same frame in both, cell for cell, outside the ten title cells.
  Mode13Page panel;
  // Only the written flags of this page are read, to tell which cells belong to the panel. The
  // title's characters never enter the comparison.
  panel.PutFramedPanel("0123456789");
  int panelCells = 0;
  for (int row = 1; row <= Mode13Page::kRows; ++row) {
    for (int column = 1; column <= Mode13Page::kColumns; ++column) {
      if (!panel.at(row, column).written) continue;
      // Both titles have blanks in columns 20 and 21.
      const bool titleDiffers = row == 3 && column >= 16 && column <= 25 &&
                                std::string_view("Main  Menu")[column - 16] !=
                                    std::string_view("H  e  l  p")[column - 16];
      // A cell is 8 by 8 pixels here, so row 3 covers pixel rows 16 to 23. One differing pixel
      // makes the whole cell count as different.
      bool same = true;
      for (int y = (row - 1) * 8; y < row * 8; ++y)
        for (int x = (column - 1) * 8; x < column * 8; ++x)
          same = same && menu.PixelAt(x, y) == help.PixelAt(x, y);
      // Works both ways: frame cells must match, and title cells with different letters must not.
      // Column 16 has M against H, while column 20 is blank in both.
      EXPECT_EQ(same, !titleDiffers) << "cell " << row << "," << column;
      ++panelCells;
    }
  }
  // The total of 140 cells shows that the loop really visited the whole panel; an empty one would
  // otherwise pass without a single comparison.
  EXPECT_EQ(panelCells, 12 + 12 + 12 + 36 + 32 + 36);
}

// Calls FramedPanel without either screen around it, so the test has to set the graphics mode
// itself. The menu's panel is checked against the expected page, and the help panel is then
// checked against the menu's.
TEST(FramedPanel, DrawsTheSameFrameForBothTitles) {
  ScreenRig menuPanel;
  ScreenRig helpPanel;
  for (ScreenRig* rig : {&menuPanel, &helpPanel})
    rig->display().SetScreenMode(ScreenMode::Vga320x200);
  FramedPanel(menuPanel.pc(), "Main  Menu");
  FramedPanel(helpPanel.pc(), "H  e  l  p");

  Mode13Page menuPage;
  menuPage.PutFramedPanel("Main  Menu");
  EXPECT_EQ(PageDifferences(menuPanel.display(), menuPage, -1), "");
  EXPECT_EQ(menuPanel.display().foreground(), 36);
  EXPECT_EQ(helpPanel.display().foreground(), 36);

  const Frame a = Snapshot(menuPanel.display());
  const Frame b = Snapshot(helpPanel.display());
  int differing = 0;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      // Text row 3, columns 16 to 25, in pixels: rows 16 to 23 and columns 120 to 199. No
      // difference may lie outside this strip.
      const bool titleCell = y >= 16 && y < 24 && x >= 15 * 8 && x < 25 * 8;
      if (a.pixels[y * 320 + x] != b.pixels[y * 320 + x]) {
        EXPECT_TRUE(titleCell) << x << "," << y;
        ++differing;
      }
    }
  }
  // Guards against both panels coming out alike, which would happen if the title were not drawn.
  EXPECT_GT(differing, 0);
}

class HelpScreenKeys : public ::testing::TestWithParam<const char*> {};

TEST_P(HelpScreenKeys, AnyKeyGoesBackToTheMenu) {
  ScreenRig rig(std::string("shot:page ") + GetParam());
  // The page is entered directly and not through the menu, so the mode it is drawn in must be set
  // first.
  rig.display().SetScreenMode(ScreenMode::Vga320x200);
  EXPECT_EQ(rig.Run(HelpScreen), Screen::MainMenu);
  // The shot stands before the key in the script, so one captured frame shows that the script was
  // followed up to the key.
  ASSERT_EQ(rig.shotFrames().size(), 1u);
  EXPECT_EQ(PageDifferences(rig.display(), HelpPage(), -1), "") << "the page is drawn in full";
  EXPECT_TRUE(rig.pc().keys().empty()) << "the key is used up";
}

INSTANTIATE_TEST_SUITE_P(Keys, HelpScreenKeys,
                         ::testing::Values("a", "2", "X", "ENTER", "ESC", "SPACE", "UP", "F1",
                                           "DEL"));

TEST(HelpScreen, KeyWaitingEndsThePageAndTheMenuDoesNotSeeIt) {
  // "1" ends the help page; were it left for the menu, a challenge would start.
  ScreenRig rig("2 shot:help 1");
  // "2" opens the page and "1" closes it. The menu's own line, read back below, shows that the
  // program stopped there and not in a challenge.
  EXPECT_EQ(rig.RunProgramFrom(Screen::MainMenu), 0);
  ASSERT_EQ(rig.shotFrames().size(), 1u);
  EXPECT_EQ(rig.display().mode(), ScreenMode::Vga320x200);
  EXPECT_EQ(ReadRow(rig.display(), 10, 10, 19), "(1) Begin Challenge");
  EXPECT_EQ(rig.pc().NowUs(), 0);
}

TEST(HelpScreen, RedrawsTheSamePageOnEveryVisit) {
  ScreenRig once("2");
  once.RunProgramFrom(Screen::MainMenu);
  // Five visits: each key between the 2s closes a page, and the last 2 leaves the fifth one
  // standing. Its pixels must equal those of a single visit, so nothing may build up from one
  // drawing to the next.
  ScreenRig often("2 a 2 UP 2 ENTER 2 q 2");
  often.RunProgramFrom(Screen::MainMenu);
  EXPECT_TRUE(Snapshot(often.display()).pixels == Snapshot(once.display()).pixels);
  EXPECT_EQ(PageDifferences(often.display(), HelpPage(), -1), "");
}

}  // namespace
}  // namespace prismatollo
