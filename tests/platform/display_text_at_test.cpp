// The text a player reads in a cell: written text in every mode, until
// drawing changes its cell.
#include <gtest/gtest.h>

#include <optional>

#include "platform/display.h"

namespace prismatollo {
namespace {

TEST(DisplayTextAt, GivesTheCharacterAndItsInkInEveryGraphicsMode) {
  for (const ScreenMode mode :
       {ScreenMode::Vga640x480, ScreenMode::Vga320x200, ScreenMode::Mono640x200}) {
    SCOPED_TRACE(static_cast<int>(mode));
    Display display;
    display.SetScreenMode(mode);
    display.SetColour(mode == ScreenMode::Mono640x200 ? 1 : 14);
    display.LocateCursor(3, 4);
    display.PrintText("A\xC4 ", TextEnd::SameLine);
    const std::optional<TextCell> a = display.TextAt(3, 4);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->character, 'A');
    EXPECT_EQ(a->foreground, mode == ScreenMode::Mono640x200 ? 1 : 14);
    EXPECT_EQ(a->background, 0);
    ASSERT_TRUE(display.TextAt(3, 5));
    EXPECT_EQ(display.TextAt(3, 5)->character, 0xC4);
    ASSERT_TRUE(display.TextAt(3, 6));  // a written blank is text too
    EXPECT_EQ(display.TextAt(3, 6)->character, ' ');
    EXPECT_FALSE(display.TextAt(3, 7));  // never written
    EXPECT_FALSE(display.TextAt(0, 1));
    EXPECT_FALSE(display.TextAt(display.rows() + 1, 1));
  }
}

TEST(DisplayTextAt, DrawingIntoTheCellEndsItsText) {
  Display display;
  display.SetScreenMode(ScreenMode::Vga640x480);
  display.LocateCursor(2, 2);
  display.PrintText("XY", TextEnd::SameLine);
  display.DrawLine({8, 16}, {8, 16}, 0);  // a pixel already 0: the cell still reads
  EXPECT_TRUE(display.TextAt(2, 2));
  display.DrawLine({9, 20}, {9, 20}, 3);  // one pixel of the X's cell
  EXPECT_FALSE(display.TextAt(2, 2));
  EXPECT_TRUE(display.TextAt(2, 3));
  // Text written again over the drawing reads again.
  display.LocateCursor(2, 2);
  display.PrintText("Z", TextEnd::SameLine);
  ASSERT_TRUE(display.TextAt(2, 2));
  EXPECT_EQ(display.TextAt(2, 2)->character, 'Z');
}

TEST(DisplayTextAt, ClearsModeChangesAndScrollsMoveOrEndTheText) {
  Display display;
  display.SetScreenMode(ScreenMode::Vga640x480);
  display.LocateCursor(30, 1);
  display.PrintText("Q", TextEnd::NewLine);  // a line end on the last row scrolls
  ASSERT_TRUE(display.TextAt(29, 1));
  EXPECT_EQ(display.TextAt(29, 1)->character, 'Q');
  EXPECT_FALSE(display.TextAt(30, 1));
  display.ClearScreen();
  EXPECT_FALSE(display.TextAt(29, 1));
  display.PrintText("W", TextEnd::SameLine);
  display.SetScreenMode(ScreenMode::Vga320x200);
  EXPECT_FALSE(display.TextAt(1, 1));
}

TEST(DisplayTextAt, TextModeGivesTheCellItself) {
  Display display;
  display.SetColour(14, 1);
  display.LocateCursor(5, 5);
  display.PrintText("T", TextEnd::SameLine);
  EXPECT_EQ(display.TextAt(5, 5), (TextCell{'T', 14, 1}));
  EXPECT_EQ(display.TextAt(1, 1), (TextCell{' ', 7, 0}));
}

}  // namespace
}  // namespace prismatollo
