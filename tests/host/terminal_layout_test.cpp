// Where the picture goes in terminals of different sizes.
#include "host/terminal/terminal_layout.h"

#include <gtest/gtest.h>

namespace prismatollo {
namespace {

struct LayoutCase {
  ScreenMode mode;
  int textColumns;
  int textRows;
  TerminalSize size;
  PictureLayout expected;
};

TEST(TerminalLayout, PicturesKeep4To3AsFarAsTheCellsAllow) {
  const LayoutCase cases[] = {
      // Text mode: cell for cell, centred.
      {ScreenMode::Text, 80, 25, {80, 25}, {true, 80, 25, 0, 0, 80, 25, 1}},
      {ScreenMode::Text, 80, 25, {80, 30}, {true, 80, 25, 0, 2, 80, 25, 1}},
      {ScreenMode::Text, 40, 25, {132, 43}, {true, 80, 25, 26, 9, 80, 25, 2}},
      // Mode 12: its 8 x 16 cells are a terminal's 1:2 cells, so 80 x 30 is 4:3.
      {ScreenMode::Vga640x480, 80, 30, {80, 30}, {true, 80, 30, 0, 0, 80, 30, 1}},
      {ScreenMode::Vga640x480, 80, 30, {132, 43}, {true, 80, 30, 26, 6, 80, 30, 1}},
      {ScreenMode::Vga640x480, 80, 30, {200, 70}, {true, 80, 30, 20, 5, 160, 60, 2}},
      // Mode 13: two columns a text column, one row a text row, centred.
      {ScreenMode::Vga320x200, 40, 25, {80, 30}, {true, 80, 25, 0, 2, 80, 25, 2}},
      {ScreenMode::Vga320x200, 40, 25, {80, 25}, {true, 80, 25, 0, 0, 80, 25, 2}},
      // Cells the terminal says are square: twice the rows for the columns.
      {ScreenMode::Vga640x480, 80, 30, {160, 60, 10, 10}, {true, 80, 30, 40, 0, 80, 60, 1}},
      // Too small.
      {ScreenMode::Vga640x480, 80, 30, {80, 29}, {false, 80, 30}},
      {ScreenMode::Vga320x200, 40, 25, {79, 40}, {false, 80, 25}},
      {ScreenMode::Text, 80, 25, {80, 24}, {false, 80, 25}},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << static_cast<int>(c.mode) << " in "
                                    << c.size.columns << " x " << c.size.rows);
    const PictureLayout layout = PlanLayout(c.mode, c.textColumns, c.textRows, c.size);
    EXPECT_EQ(layout.fits, c.expected.fits);
    EXPECT_EQ(layout.minColumns, c.expected.minColumns);
    EXPECT_EQ(layout.minRows, c.expected.minRows);
    if (!c.expected.fits) continue;
    EXPECT_EQ(layout.left, c.expected.left);
    EXPECT_EQ(layout.top, c.expected.top);
    EXPECT_EQ(layout.columns, c.expected.columns);
    EXPECT_EQ(layout.rows, c.expected.rows);
    EXPECT_EQ(layout.cellsPerTextColumn, c.expected.cellsPerTextColumn);
  }
}

TEST(TerminalLayout, AHugeTerminalGetsNoMoreCellsThanThePicturesPixelsFill) {
  const struct {
    ScreenMode mode;
    int textColumns;
    int textRows;
    TerminalSize size;
    PictureProtocol protocol;
    PictureLayout expected;
  } cases[] = {
      // Block symbols: a cell four of the mode's pixels across at the least.
      {ScreenMode::Vga640x480,
       80,
       30,
       {10000, 10000},
       PictureProtocol::Symbols,
       {true, 80, 30, 4920, 4970, 160, 60, 2}},
      {ScreenMode::Vga320x200,
       40,
       25,
       {10000, 10000},
       PictureProtocol::Symbols,
       {true, 80, 25, 4960, 4987, 80, 25, 2}},
      // Pixels: the narrowest picture with at least 640 pixels across.
      {ScreenMode::Vga640x480,
       80,
       30,
       {10000, 10000, 9, 18},
       PictureProtocol::Sixels,
       {true, 80, 30, 4960, 4985, 80, 30, 1}},
      {ScreenMode::Vga640x480,
       80,
       30,
       {10000, 10000, 6, 6},
       PictureProtocol::Kitty,
       {true, 80, 30, 4920, 4940, 160, 120, 2}},
      // Text mode: cell for cell anywhere.
      {ScreenMode::Text,
       80,
       25,
       {10000, 10000},
       PictureProtocol::Symbols,
       {true, 80, 25, 4960, 4987, 80, 25, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << static_cast<int>(c.mode) << ", protocol "
                                    << static_cast<int>(c.protocol));
    EXPECT_EQ(PlanLayout(c.mode, c.textColumns, c.textRows, c.size, c.protocol), c.expected);
  }
}

TEST(TerminalLayout, ACellsPixelsNoFontHasAreDropped) {
  const struct {
    int columns, rows, widthPx, heightPx;
    TerminalSize expected;
  } cases[] = {
      {80, 30, 720, 540, {80, 30, 9, 18}},
      {100, 36, 1000, 684, {100, 36, 10, 19}},
      {80, 30, 0, 0, {80, 30, 0, 0}},          // not said
      {80, 30, 65535, 65535, {80, 30, 0, 0}},  // 819 x 2184 a cell
      {10000, 10000, 65535, 65535, {10000, 10000, 6, 6}},
      {80, 30, 80, 3000, {80, 30, 0, 0}},  // 1 x 100: no cell's shape
      {0, 0, 640, 480, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.columns << " x " << c.rows << " cells, " << c.widthPx
                                    << " x " << c.heightPx << " pixels");
    EXPECT_EQ(SizeFromWindow(c.columns, c.rows, c.widthPx, c.heightPx), c.expected);
  }
}

TEST(TerminalLayout, EveryTextRowHasARowOfItsOwn) {
  // 25 rows of 8 pixels on 30 terminal rows, 30 rows of 16 on 30 and on 60.
  for (const auto& [cellHeight, height, rows, textRows] :
       {std::tuple{8, 200, 30, 25}, std::tuple{16, 480, 30, 30}, std::tuple{16, 480, 60, 30},
        std::tuple{8, 200, 25, 25}}) {
    int previous = -1;
    for (int row = 0; row < textRows; ++row) {
      const int y = TerminalRowOfText(row, cellHeight, height, rows);
      EXPECT_GT(y, previous);
      EXPECT_LT(y, rows);
      previous = y;
    }
  }
}

}  // namespace
}  // namespace prismatollo
