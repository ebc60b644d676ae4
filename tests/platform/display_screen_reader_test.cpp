// The test helper that reads text back from the virtual screen.

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/display.h"
#include "screens/menu/framed_panel.h"
#include "support/display_in_mode.h"
#include "support/screen_reader.h"

namespace prismatollo {
namespace {

using test::CellAttribute;
using test::CellIsOpaque;
using test::InMode;
using test::ReadRow;
using test::ReadScreen;
using test::TextAttribute;

// Puts known text or pixels on a display and reads them back through the helper, so that the
// helper itself is checked. In graphics modes there are no stored characters to compare with here:
// ReadRow has to match the pixels of a cell to a glyph, and a cell matching none reads as "?". The
// attribute calls return the ink, or -1 where there is none and -2 where inks are mixed. In text
// mode the cells hold character and colours themselves.
TEST(ScreenReader, ReadsBackEveryPrintableCharacterInEveryMode) {
  std::string printable;
  for (int code = 33; code < 127; ++code) printable += static_cast<char>(code);
  for (const std::vector<int>& path : {std::vector<int>{12}, {13}, {2}, {}, {13, 0}}) {
    SCOPED_TRACE(::testing::PrintToString(path));
    Display display = InMode(path);
    display.PrintText(printable, TextEnd::SameLine);
    const int columns = display.columns();
    std::string read;
    for (int i = 0; i < static_cast<int>(printable.size()); ++i) {
      // Read cell by cell because the 94 characters wrap. With 40 columns, i = 85 is on row 1 + 2
      // = 3, column 1 + 5 = 6.
      read += ReadRow(display, 1 + i / columns, 1 + i % columns, 1);
    }
    EXPECT_EQ(read, printable);
  }
}

TEST(ScreenReader, ReadsTheBoxCharactersOfTheFramedPanel) {
  // Twelve characters, to fill columns 15 to 26: two corners and ten line pieces.
  const std::string top = "\xDA\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xBF";
  const std::string joint = "\xC6\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xB5";
  Display display = InMode({13});
  display.SetColour(36);
  display.LocateCursor(2, 15);
  display.PrintText(top, TextEnd::NewLine);
  display.LocateCursor(3, 15);
  display.PrintText("\xB3", TextEnd::SameLine);
  display.SetColour(32);
  display.PrintText("Main  Menu", TextEnd::SameLine);
  display.SetColour(36);
  display.PrintText("\xB3", TextEnd::NewLine);
  display.LocateCursor(4, 15);
  display.PrintText(joint, TextEnd::NewLine);
  EXPECT_EQ(ReadRow(display, 2, 15, 12), top);
  EXPECT_EQ(ReadRow(display, 3, 15, 12), "\xB3Main  Menu\xB3");
  EXPECT_EQ(ReadRow(display, 4, 15, 12), joint);
  // The range starts at column 16 and is 10 long, so it leaves out both frame characters, which
  // are in 36.
  EXPECT_EQ(TextAttribute(display, 3, 16, 10), 32);
  EXPECT_EQ(CellAttribute(display, 3, 15), 36);
  EXPECT_EQ(TextAttribute(display, 3, 15, 12), -2);  // two attributes on the row
}

TEST(ScreenReader, ReadsARowOfTheMenuInItsAttribute) {
  Display display = InMode({13});
  display.LocateCursor(10, 10);
  display.SetColour(40);
  display.PrintText("(1) Begin Challenge", TextEnd::NewLine);
  EXPECT_EQ(ReadRow(display, 10, 10, 19), "(1) Begin Challenge");
  EXPECT_EQ(TextAttribute(display, 10, 10, 19), 40);
  // One cell more on each side shows that the text has not spilled over its ends.
  EXPECT_EQ(ReadRow(display, 10, 9, 21), " (1) Begin Challenge ");
  EXPECT_EQ(TextAttribute(display, 11, 1, 40), -1);
}

TEST(ScreenReader, BlankCellsReadAsBlanksAndStrangeOnesAsQuestionMarks) {
  Display display = InMode({12});
  EXPECT_EQ(ReadRow(display, 1, 1, 3), "   ");
  EXPECT_EQ(CellAttribute(display, 1, 1), -1);
  display.DrawLine({8, 0}, {8, 0}, 3);  // one pixel in the corner of cell 2
  EXPECT_EQ(ReadRow(display, 1, 1, 3), " ? ");
  EXPECT_FALSE(CellIsOpaque(display, 1, 2));
}

TEST(ScreenReader, DrawingThroughAGlyphMakesItUnreadableAndNotOpaque) {
  Display display = InMode({13});
  // On an empty screen a fill from the corner reaches every pixel, so all cells start out solid in
  // attribute 1.
  display.FloodFill({0, 0}, 1);
  display.SetColour(15);
  display.LocateCursor(5, 5);
  display.PrintText("AB", TextEnd::SameLine);
  EXPECT_TRUE(CellIsOpaque(display, 5, 5));
  EXPECT_TRUE(CellIsOpaque(display, 5, 6));
  EXPECT_EQ(CellAttribute(display, 5, 5), 15);
  EXPECT_EQ(CellAttribute(display, 4, 5), 1);  // the background shows as a solid block
  EXPECT_EQ(ReadRow(display, 4, 5, 1), "\xDB");
  // Row 5 covers pixel rows 32 to 39, and columns 5 and 6 cover x from 32 to 47.
  display.DrawLine({32, 39}, {47, 39}, 7);  // across the bottom pixel row of both cells
  EXPECT_EQ(ReadRow(display, 5, 5, 2), "??");
  EXPECT_FALSE(CellIsOpaque(display, 5, 5));
  EXPECT_EQ(CellAttribute(display, 5, 5), -2);
}

TEST(ScreenReader, ReadsTextModeCellsAndTheirForeground) {
  Display display;
  display.SetColour(12, 4);
  display.LocateCursor(2, 3);
  display.PrintText("\xB1\xB1 ok", TextEnd::SameLine);
  EXPECT_EQ(ReadRow(display, 2, 3, 5), "\xB1\xB1 ok");
  EXPECT_EQ(CellAttribute(display, 2, 3), 12);
  // An untouched text cell still has a foreground, 7, whereas an empty graphics cell gives -1.
  EXPECT_EQ(CellAttribute(display, 2, 1), 7);
  EXPECT_EQ(TextAttribute(display, 2, 1, 8), 12);  // blanks do not count
  EXPECT_TRUE(CellIsOpaque(display, 2, 3));
}

TEST(ScreenReader, ReadsTheWholeScreenAsLines) {
  for (const std::vector<int>& path : {std::vector<int>{12}, {13}, {}}) {
    Display display = InMode(path);
    // Three characters from columns - 2 end exactly in the last column. TextEnd::SameLine matters:
    // a line end here would scroll "end" up a row.
    display.LocateCursor(display.rows(), display.columns() - 2);
    display.PrintText("end", TextEnd::SameLine);
    const std::vector<std::string> lines = ReadScreen(display);
    // ASSERT, because front() and back() below need at least one line.
    ASSERT_EQ(static_cast<int>(lines.size()), display.rows());
    for (const std::string& line : lines) {
      EXPECT_EQ(static_cast<int>(line.size()), display.columns());
    }
    EXPECT_EQ(lines.front(), std::string(display.columns(), ' '));
    EXPECT_EQ(lines.back(), std::string(display.columns() - 3, ' ') + "end");
  }
}

TEST(ScreenReader, CellsOutsideTheGridAreATestFailure) {
  const Display display = InMode({13});
  // Columns 39 to 41 are asked for and only 40 exist. The macro passes only if the statement
  // raises exactly one non-fatal failure whose text contains "outside".
  EXPECT_NONFATAL_FAILURE(ReadRow(display, 1, 39, 3), "outside");
  EXPECT_NONFATAL_FAILURE(ReadRow(display, 26, 1, 1), "outside");
  EXPECT_NONFATAL_FAILURE(CellAttribute(display, 0, 1), "outside");
}

}  // namespace
}  // namespace prismatollo
