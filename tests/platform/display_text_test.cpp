// Text on the display: placement in each mode, opaque cells, the forms of
// PrintNumber and PrintSpaces, and wrapping and scrolling as on a PC.

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/vga_tables.h"
#include "support/display_in_mode.h"
#include "support/screen_reader.h"

namespace prismatollo {
namespace {

using test::CellAttribute;
using test::CellIsOpaque;
using test::InMode;
using test::ReadRow;

// Prints at chosen cursor positions and checks both the pixels or cells that result and where the
// cursor ends up. ExpectCell compares a graphics cell with the font bytes that Glyph picks by cell
// height, while ReadRow turns cells back into text for longer strings. Positions count from 1,
// pixels from 0. A rule that many tests lean on is that wrapping is delayed: a character in the
// last column leaves the cursor just past it, and the next character or line end makes the move.
const std::uint8_t* Glyph(int cellHeight, unsigned char character) {
  return cellHeight == 16 ? &vga::kFont8x16[character * 16] : &vga::kFont8x8[character * 8];
}

// The pixels of the cell are exactly the glyph in `ink` on attribute 0.
void ExpectCell(const Display& display, int row, int column, unsigned char character,
                std::uint8_t ink) {
  const std::uint8_t* glyph = Glyph(display.cellHeight(), character);
  // Cell 1 starts at pixel 0, hence the - 1. In mode 12, row 30, column 79 has its corner at x =
  // 624, y = 464.
  const int left = (column - 1) * 8;
  const int top = (row - 1) * display.cellHeight();
  for (int y = 0; y < display.cellHeight(); ++y) {
    for (int x = 0; x < 8; ++x) {
      const bool lit = (glyph[y] & (0x80 >> x)) != 0;
      // A failed ASSERT leaves only this helper, and the calling test goes on. ASSERT also needs a
      // function that returns void.
      ASSERT_EQ(display.PixelAt(left + x, top + y), lit ? ink : 0)
          << "cell " << row << "," << column << " pixel " << x << "," << y;
    }
  }
}

TEST(DisplayText, GraphicsModesWriteGlyphsOfTheirFontAtTheCursor) {
  struct Case {
    int mode;
    int row, column, ink;
  };
  const Case cases[] = {
      {12, 26, 2, 6},    {12, 1, 1, 15}, {12, 30, 79, 3}, {13, 10, 10, 40},
      {13, 25, 39, 255}, {2, 25, 79, 1}, {2, 1, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "mode " << c.mode << " at " << c.row << "," << c.column);
    Display display = InMode({c.mode});
    display.SetColour(c.ink);
    display.LocateCursor(c.row, c.column);
    display.PrintText("Bg", TextEnd::SameLine);
    ExpectCell(display, c.row, c.column, 'B', static_cast<std::uint8_t>(c.ink));
    ExpectCell(display, c.row, c.column + 1, 'g', static_cast<std::uint8_t>(c.ink));
    EXPECT_EQ(display.cursorRow(), c.row);
    // In the cases that begin one column before the last, this expects a column off the screen: 79
    // + 2 = 81 in mode 12. The cursor waits there, and on row 30 nothing has scrolled yet.
    EXPECT_EQ(display.cursorColumn(), c.column + 2);
    EXPECT_EQ(ReadRow(display, c.row, c.column, 2), "Bg");
  }
}

TEST(DisplayText, ModeTwelveRow26CoversPixelRows400To415) {
  Display display = InMode({12});
  display.SetColour(6);
  display.LocateCursor(26, 2);
  display.PrintText("\xDB", TextEnd::NewLine);  // a solid block shows the whole cell
  // The area checked goes beyond the cell on all sides, so a block that is too large or misplaced
  // fails too.
  for (int y = 390; y < 425; ++y) {
    for (int x = 0; x < 24; ++x) {
      const bool inCell = y >= 400 && y <= 415 && x >= 8 && x <= 15;
      ASSERT_EQ(display.PixelAt(x, y), inCell ? 6 : 0) << x << "," << y;
    }
  }
}

TEST(DisplayText, CellsAreOpaqueOverADrawing) {
  for (int mode : {12, 13}) {
    SCOPED_TRACE(mode);
    Display display = InMode({mode});
    display.FillBox({0, 0}, {639, 479}, 1);
    display.SetColour(14);
    display.LocateCursor(5, 5);
    display.PrintText("A b", TextEnd::SameLine);
    ExpectCell(display, 5, 5, 'A', 14);
    ExpectCell(display, 5, 6, ' ', 14);  // a blank is a black cell
    ExpectCell(display, 5, 7, 'b', 14);
    EXPECT_TRUE(CellIsOpaque(display, 5, 5));
    // Pixel (31, top of row 5) lies just left of the "A", and the next check takes the pixel just
    // right of the "b", on the last line of the row.
    EXPECT_EQ(display.PixelAt(4 * 8 - 1, 4 * display.cellHeight()), 1);  // neighbours keep theirs
    EXPECT_EQ(display.PixelAt(7 * 8, 5 * display.cellHeight() - 1), 1);
  }
}

TEST(DisplayText, TextModeCellsTakeBothColours) {
  Display display;
  display.SetColour(14, 1);
  display.LocateCursor(4, 3);
  display.PrintText("Hi", TextEnd::SameLine);
  display.SetColour(15);  // foreground alone: the background stays
  display.PrintText("!", TextEnd::NewLine);
  EXPECT_EQ(display.CellAt(4, 3), (TextCell{'H', 14, 1}));
  EXPECT_EQ(display.CellAt(4, 4), (TextCell{'i', 14, 1}));
  EXPECT_EQ(display.CellAt(4, 5), (TextCell{'!', 15, 1}));
  // The first cell after the text keeps its start colours, because a line end does not colour the
  // rest of the row.
  EXPECT_EQ(display.CellAt(4, 6), (TextCell{' ', 7, 0}));
  EXPECT_EQ(display.cursorRow(), 5);
  EXPECT_EQ(display.cursorColumn(), 1);
}

TEST(DisplayText, LineEndGoesToColumnOneOfTheNextRow) {
  for (const std::vector<int>& path : {std::vector<int>{12}, {13}, {2}, {}}) {
    Display display = InMode(path);
    display.LocateCursor(20, 7);
    // The 26 characters from column 7 end in column 32, so they do not wrap even with 40 columns
    // and the row rises by the line end alone.
    display.PrintText("Please enter your choice: ", TextEnd::NewLine);
    EXPECT_EQ(display.cursorRow(), 21);
    EXPECT_EQ(display.cursorColumn(), 1);
    display.PrintText("", TextEnd::NewLine);
    EXPECT_EQ(display.cursorRow(), 22);
    EXPECT_EQ(display.cursorColumn(), 1);
  }
}

TEST(DisplayText, EmptyTextWithoutLineEndChangesNothing) {
  for (const std::vector<int>& path : {std::vector<int>{13}, {}}) {
    Display display = InMode(path);
    display.LocateCursor(3, 4);
    Frame before;
    display.Render(before);
    const std::uint64_t generation = display.generation();
    display.PrintText("", TextEnd::SameLine);
    Frame after;
    display.Render(after);
    EXPECT_EQ(after.pixels, before.pixels);
    // Equal pictures alone would not do: the generation must hold still too, or a host could take
    // the frame for a new one.
    EXPECT_EQ(display.generation(), generation);
    EXPECT_EQ(display.cursorRow(), 3);
    EXPECT_EQ(display.cursorColumn(), 4);
  }
}

// The first place is for the sign, a blank when the number is not negative, and one blank follows
// the digits. So 5 takes three cells, and so does -3.
TEST(DisplayText, NumbersHaveASignPlaceAndATrailingBlank) {
  struct Case {
    long value;
    std::string text;
  };
  const Case cases[] = {
      {5, " 5 "},
      {-3, "-3 "},
      {0, " 0 "},
      {62, " 62 "},
      {-60, "-60 "},
      {10, " 10 "},
      {LONG_MAX, " " + std::to_string(LONG_MAX) + " "},
      {LONG_MIN, std::to_string(LONG_MIN) + " "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    Display display;
    display.LocateCursor(2, 5);
    display.PrintNumber(c.value);
    const int length = static_cast<int>(c.text.size());
    // Reads one cell beyond the expected text, to show that the number wrote no more than its
    // length.
    EXPECT_EQ(ReadRow(display, 2, 5, length + 1), c.text + " ");
    EXPECT_EQ(display.cursorRow(), 2);
    EXPECT_EQ(display.cursorColumn(), 5 + length);
  }
}

TEST(DisplayText, TheCloseLineOfTheVerdictReadsAsOneLine) {
  Display display = InMode({12});
  display.SetColour(2);
  display.LocateCursor(25, 25);
  // No blanks are written around the number: those on both sides of the 4 come from PrintNumber.
  // The line is 19 + 3 + 8 = 30 characters long.
  display.PrintText("Close, Red was only", TextEnd::SameLine);
  display.PrintNumber(4);
  display.PrintText("too high", TextEnd::NewLine);
  EXPECT_EQ(ReadRow(display, 25, 24, 32), " Close, Red was only 4 too high ");
  EXPECT_EQ(test::TextAttribute(display, 25, 25, 30), 2);
  EXPECT_EQ(display.cursorRow(), 26);
}

// The count is reduced by the width first: 190 in 80 columns leaves 30 and ends in column 31, and
// 45 in 40 columns leaves 5 and ends in column 6. A full width leaves 0 and writes nothing, and a
// negative count moves nothing either.
TEST(DisplayText, SpacesAreCountedModuloTheLineWidth) {
  struct Case {
    std::vector<int> path;
    int count;
    int column;  // after the blanks, from column 1
  };
  const Case cases[] = {
      {{}, 30, 31},  {{}, 0, 1},  {{}, 1, 2},       {{}, 79, 80},   {{}, 80, 1},    {{}, 81, 2},
      {{}, 190, 31}, {{}, -5, 1}, {{13, 0}, 45, 6}, {{12}, 30, 31}, {{13}, 30, 31}, {{13}, 40, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.count << " in " << ::testing::PrintToString(c.path));
    Display display = InMode(c.path);
    display.PrintSpaces(c.count);
    // The cursor stays on row 1 in all cases, even for 190, as whole lines are dropped instead of
    // printed.
    EXPECT_EQ(display.cursorRow(), 1);
    EXPECT_EQ(display.cursorColumn(), c.column);
  }
}

TEST(DisplayText, SpacesAreBlanksInTheColoursInForce) {
  Display display;
  display.PrintText("XXXXXX", TextEnd::SameLine);
  display.SetColour(10, 2);
  display.LocateCursor(1, 2);
  display.PrintSpaces(3);
  // Only columns 2 to 4 are blanked. Spaces overwrite what is there and do not merely move the
  // cursor.
  EXPECT_EQ(ReadRow(display, 1, 1, 6), "X   XX");
  EXPECT_EQ(display.CellAt(1, 3), (TextCell{' ', 10, 2}));

  Display graphics = InMode({12});
  graphics.FillBox({0, 0}, {639, 479}, 1);
  graphics.PrintSpaces(2);
  ExpectCell(graphics, 1, 1, ' ', 15);
  ExpectCell(graphics, 1, 2, ' ', 15);
  // Pixel 16 is the first of cell 3, just beyond the two blanks, and still shows the box.
  EXPECT_EQ(graphics.PixelAt(16, 0), 1);
}

TEST(DisplayText, ACharacterPastTheLastColumnWrapsToTheNextRow) {
  for (const std::vector<int>& path : {std::vector<int>{}, {12}, {13}, {13, 0}}) {
    Display display = InMode(path);
    const int last = display.columns();
    SCOPED_TRACE(last);
    // Starting one column before the last, "a" and "b" fill the row and "c" is the first that has
    // no room.
    display.LocateCursor(3, last - 1);
    display.PrintText("abc", TextEnd::SameLine);
    EXPECT_EQ(ReadRow(display, 3, last - 1, 2), "ab");
    EXPECT_EQ(ReadRow(display, 4, 1, 2), "c ");
    EXPECT_EQ(display.cursorRow(), 4);
    EXPECT_EQ(display.cursorColumn(), 2);
  }
}

TEST(DisplayText, FillingTheLastColumnThenALineEndMovesDownOneRow) {
  Display display;
  display.LocateCursor(5, 1);
  // The 80 characters leave the cursor waiting past column 80 of row 5. The line end uses up that
  // pending move, so the next row is 6 and not 7.
  display.PrintText(std::string(80, '='), TextEnd::NewLine);
  EXPECT_EQ(display.cursorRow(), 6);
  EXPECT_EQ(display.cursorColumn(), 1);
  display.PrintText("next", TextEnd::SameLine);
  EXPECT_EQ(ReadRow(display, 6, 1, 5), "next ");
}

TEST(DisplayText, ALineEndOnTheLastRowScrollsTextCellsUp) {
  Display display;
  // Each row gets its own number, so a scroll by the wrong distance shows in the text.
  // TextEnd::SameLine keeps row 25 from scrolling too early.
  for (int row = 1; row <= 25; ++row) {
    display.LocateCursor(row, 1);
    display.PrintText("row " + std::to_string(row), TextEnd::SameLine);
  }
  display.SetColour(14, 1);
  display.LocateCursor(25, 10);
  display.PrintText("end", TextEnd::NewLine);
  // Row 1 is lost and the others move up by one, the line just completed with them.
  EXPECT_EQ(ReadRow(display, 1, 1, 6), "row 2 ");
  EXPECT_EQ(ReadRow(display, 23, 1, 6), "row 24");
  EXPECT_EQ(ReadRow(display, 24, 1, 12), "row 25   end");
  EXPECT_EQ(ReadRow(display, 25, 1, 80), std::string(80, ' '));
  EXPECT_EQ(display.CellAt(25, 1), (TextCell{' ', 14, 1}));  // blanks in the colours in force
  EXPECT_EQ(display.CellAt(25, 80), (TextCell{' ', 14, 1}));
  EXPECT_EQ(display.cursorRow(), 25);
  EXPECT_EQ(display.cursorColumn(), 1);
}

TEST(DisplayText, GraphicsScrollMovesPixelRowsUpByACell) {
  struct Case {
    int mode;
    int cellHeight;
  };
  for (const Case& c : {Case{12, 16}, Case{13, 8}, Case{2, 8}}) {
    SCOPED_TRACE(c.mode);
    Display display = InMode({c.mode});
    const int bottom = display.height() - 1;
    // The picture is attribute 1 with a bottom line and a column at x = 5 in 0, so movement shows
    // both along the edge and through the height.
    display.FillBox({0, 0}, {display.width() - 1, bottom}, 1);
    display.DrawLine({0, bottom}, {display.width() - 1, bottom}, 0);
    display.DrawLine({5, 0}, {5, bottom}, 0);
    display.LocateCursor(display.rows(), 1);
    display.PrintText("Z", TextEnd::NewLine);
    EXPECT_EQ(display.cursorRow(), display.rows());
    EXPECT_EQ(display.cursorColumn(), 1);
    for (int y = 0; y <= bottom; ++y) {
      for (int x = 0; x < display.width(); ++x) {
        std::uint8_t expected = 1;
        if (y > bottom - c.cellHeight) {
          expected = 0;  // the new bottom row
        } else if (y > bottom - 2 * c.cellHeight && x < 8) {
          continue;  // the cell of the "Z", read below
        } else if (y == bottom - c.cellHeight || x == 5) {
          expected = 0;  // the drawn lines, one cell higher
        }
        ASSERT_EQ(display.PixelAt(x, y), expected) << x << "," << y;
      }
    }
    EXPECT_EQ(ReadRow(display, display.rows() - 1, 1, 1), "Z");
    EXPECT_EQ(ReadRow(display, display.rows(), 1, 3), "   ");
  }
}

TEST(DisplayText, WrappingFromTheLastCellScrollsToo) {
  Display display = InMode({13});
  display.LocateCursor(25, 40);
  // "a" fills the last cell without scrolling. It is "b" that needs a row 26, so the screen moves
  // up and "b" lands on row 25.
  display.PrintText("ab", TextEnd::SameLine);
  EXPECT_EQ(ReadRow(display, 24, 40, 1), "a");
  EXPECT_EQ(ReadRow(display, 25, 1, 2), "b ");
  EXPECT_EQ(display.cursorRow(), 25);
  EXPECT_EQ(display.cursorColumn(), 2);
}

TEST(DisplayText, AReportWrittenAtTheBottomWrapsAndScrolls) {
  // The fatal error report is written wherever the cursor stands.
  Display display = InMode({12});
  // From row 29 the first line end reaches row 30. The message has 86 characters, so its wrap
  // scrolls once and the two line ends after it scroll twice more. The opening text thus goes from
  // row 29 to 26, the message stands on rows 27 and 28, and row 29 is left empty.
  display.LocateCursor(29, 25);
  display.PrintText("You got them all correct!", TextEnd::SameLine);
  const std::string message =
      "Illegal function call in module PRISMATO at address 1234:5678 and more text to wrap it";
  display.PrintText("", TextEnd::NewLine);
  display.PrintText(message, TextEnd::SameLine);
  display.PrintText("", TextEnd::NewLine);
  display.PrintText("", TextEnd::NewLine);
  display.PrintText("Hit any key to return to system", TextEnd::SameLine);
  EXPECT_EQ(ReadRow(display, 26, 25, 25), "You got them all correct!");
  EXPECT_EQ(ReadRow(display, 27, 1, 80), message.substr(0, 80));
  EXPECT_EQ(ReadRow(display, 28, 1, 7), message.substr(80) + " ");
  EXPECT_EQ(ReadRow(display, 30, 1, 31), "Hit any key to return to system");
  EXPECT_EQ(display.cursorRow(), 30);
}

TEST(DisplayText, ColoursApplyToLaterTextOnly) {
  Display display = InMode({13});
  display.SetColour(40);
  display.PrintText("a", TextEnd::SameLine);
  display.SetColour(44);
  display.PrintText("b", TextEnd::SameLine);
  // Read only after the colour has changed, to show that "a" keeps the attribute it was written
  // in.
  EXPECT_EQ(CellAttribute(display, 1, 1), 40);
  EXPECT_EQ(CellAttribute(display, 1, 2), 44);
}

}  // namespace
}  // namespace prismatollo
