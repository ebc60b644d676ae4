#include "host/terminal/terminal_layout.h"

#include <algorithm>
#include <cmath>

namespace prismatollo {

namespace {

constexpr int kMinColumns = 80;
constexpr int kMinRowsMode12 = 30;
constexpr int kMinRows = 25;
constexpr double kPictureAspect = 4.0 / 3.0;
constexpr double kDefaultCellAspect = 2.0;  // height over width of a typical terminal cell
// Block symbols (halves, quarters, eighths of a cell in two colours) show
// no more of the picture once a cell is narrower than this many of its
// pixels.
constexpr int kSymbolCellSourcePx = 4;
// A cell's pixels within these bounds are a font's; others are nonsense.
constexpr int kSmallestCellWidthPx = 2;
constexpr int kSmallestCellHeightPx = 4;
constexpr int kLargestCellWidthPx = 64;
constexpr int kLargestCellHeightPx = 128;
constexpr int kLargestCellAspect = 4;  // height over width

// The mode's pixels across.
int SourceWidthPx(ScreenMode mode) {
  return mode == ScreenMode::Vga320x200 ? 320 : 640;
}

// The most terminal columns per text column that the mode's pixels can fill.
int MostCellsPerTextColumn(ScreenMode mode, int textColumns, TerminalSize size,
                           PictureProtocol protocol, int fewest) {
  const int sourceWidth = SourceWidthPx(mode);
  if (protocol == PictureProtocol::Symbols || size.cellWidthPx <= 0) {
    return std::max(fewest, sourceWidth / kSymbolCellSourcePx / textColumns);
  }
  const int textColumnPx = textColumns * size.cellWidthPx;
  return std::max(fewest, (sourceWidth + textColumnPx - 1) / textColumnPx);
}

}  // namespace

TerminalSize SizeFromWindow(int columns, int rows, int widthPx, int heightPx) {
  TerminalSize size;
  size.columns = std::max(columns, 0);
  size.rows = std::max(rows, 0);
  if (columns <= 0 || rows <= 0) return size;
  const int cellWidth = widthPx / columns;
  const int cellHeight = heightPx / rows;
  const bool plausible = cellWidth >= kSmallestCellWidthPx && cellWidth <= kLargestCellWidthPx &&
                         cellHeight >= kSmallestCellHeightPx &&
                         cellHeight <= kLargestCellHeightPx && 2 * cellHeight >= cellWidth &&
                         cellHeight <= kLargestCellAspect * cellWidth;
  if (plausible) {
    size.cellWidthPx = cellWidth;
    size.cellHeightPx = cellHeight;
  }
  return size;
}

PictureLayout PlanLayout(ScreenMode mode, int textColumns, int textRows, TerminalSize size,
                         PictureProtocol protocol) {
  PictureLayout layout;
  layout.minColumns = kMinColumns;
  layout.minRows = mode == ScreenMode::Vga640x480 ? kMinRowsMode12 : kMinRows;
  if (size.columns < layout.minColumns || size.rows < layout.minRows || textColumns <= 0 ||
      textRows <= 0) {
    return layout;
  }
  layout.fits = true;
  if (mode == ScreenMode::Text) {
    layout.cellsPerTextColumn = std::max(1, kMinColumns / textColumns);
    layout.columns = textColumns * layout.cellsPerTextColumn;
    layout.rows = textRows;
  } else {
    const double cellAspect = size.cellWidthPx > 0 && size.cellHeightPx > 0
                                  ? static_cast<double>(size.cellHeightPx) / size.cellWidthPx
                                  : kDefaultCellAspect;
    // The whole number of columns per text column whose picture comes
    // closest to 4:3, the larger one on a tie; each text column gets at
    // least one cell and each text row at least one row.
    double bestError = 1e9;
    const int fewest = std::max(1, kMinColumns / textColumns);
    const int most = MostCellsPerTextColumn(mode, textColumns, size, protocol, fewest);
    for (int perColumn = fewest; perColumn <= most && perColumn * textColumns <= size.columns;
         ++perColumn) {
      const int columns = perColumn * textColumns;
      const double ideal = columns / kPictureAspect / cellAspect;
      // A whole number of terminal rows per text row, so that text rows
      // follow each other with no blank row between them where one fits.
      const int perRow = std::clamp(static_cast<int>(std::lround(ideal / textRows)), 1,
                                    std::max(1, size.rows / textRows));
      const int rows = perRow * textRows;
      const double aspect = columns / (rows * cellAspect);
      const double error = std::fabs(std::log(aspect / kPictureAspect));
      if (error <= bestError + 1e-9) {
        bestError = error;
        layout.cellsPerTextColumn = perColumn;
        layout.columns = columns;
        layout.rows = rows;
      }
    }
  }
  layout.left = (size.columns - layout.columns) / 2;
  layout.top = (size.rows - layout.rows) / 2;
  return layout;
}

int TerminalRowOfText(int textRow, int cellHeightPx, int pictureHeightPx, int pictureRows) {
  // The row that holds the middle of the text row's cells.
  const long middle = static_cast<long>(textRow) * cellHeightPx + cellHeightPx / 2;
  return static_cast<int>(middle * pictureRows / std::max(pictureHeightPx, 1));
}

}  // namespace prismatollo
