// Where the screen's picture goes in a terminal: how many cells, how far
// from the top left, and how the display's text grid lands on the cells.
#pragma once

#include "platform/display.h"

namespace prismatollo {

// The terminal's size in cells and, when it says, one cell's in pixels
// (0 when unknown).
struct TerminalSize {
  int columns = 0;
  int rows = 0;
  int cellWidthPx = 0;
  int cellHeightPx = 0;
  bool operator==(const TerminalSize&) const = default;
};

// How the picture reaches the terminal: block symbols in colour, or the
// picture's pixels through one of the terminals' image protocols.
enum class PictureProtocol { Symbols, Sixels, Kitty, Iterm2 };

// What a terminal does with a sixel image that goes down through its
// bottom row: draws it there, or scrolls the screen up a row as soon as
// one of the image's six-pixel bands begins below that row's top pixel
// (xterm), so that one image draws at most that row's top six pixel rows.
enum class SixelBottomRow { Drawn, ScrollsUp };

// The size a terminal reports (TIOCGWINSZ): cells, and the window's pixels
// when it says them. A cell's pixels no font has (under 2 x 4, over
// 64 x 128, or far from a cell's shape) are nonsense: they are dropped, as
// if the terminal had not said, and the cell taken to be twice as high as
// wide.
TerminalSize SizeFromWindow(int columns, int rows, int widthPx, int heightPx);

struct PictureLayout {
  bool fits = false;   // false: the terminal is too small for this mode
  int minColumns = 0;  // the smallest terminal that shows the mode
  int minRows = 0;
  int left = 0;  // 0-based cell of the picture's top left
  int top = 0;
  int columns = 0;  // cells the picture covers
  int rows = 0;
  int cellsPerTextColumn = 1;  // terminal columns per column of the display's text
  bool operator==(const PictureLayout&) const = default;
};

// Text mode: cell for cell (a 40-column text mode two cells a column).
// Graphics modes: a whole number of terminal columns per text column, so
// that text reads as words, and a whole number of rows per text row, so
// that text rows follow each other as they do on the display: the numbers
// that bring the picture nearest 4:3 for the cell shape (1:2 when the
// terminal does not tell); centred. Too small below 80 x 30 in mode 12 and 80 x 25
// otherwise.
// However large the terminal, the picture takes no more cells than the
// mode's pixels can fill: with block symbols a cell covers at least four
// of the mode's pixels across; with an image protocol the picture is the
// narrowest whose pixels are at least as many as the mode's across.
PictureLayout PlanLayout(ScreenMode mode, int textColumns, int textRows, TerminalSize size,
                         PictureProtocol protocol = PictureProtocol::Symbols);

// The terminal row (0-based, within the picture) that shows the display's
// text row `textRow` (0-based) of a picture `pictureHeightPx` high.
int TerminalRowOfText(int textRow, int cellHeightPx, int pictureHeightPx, int pictureRows);

}  // namespace prismatollo
