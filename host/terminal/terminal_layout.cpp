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

}  // namespace

PictureLayout PlanLayout(ScreenMode mode, int textColumns, int textRows, TerminalSize size) {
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
    for (int perColumn = std::max(1, kMinColumns / textColumns);
         perColumn * textColumns <= size.columns; ++perColumn) {
      const int columns = perColumn * textColumns;
      const int ideal = static_cast<int>(std::lround(columns / kPictureAspect / cellAspect));
      const int rows = std::clamp(ideal, textRows, size.rows);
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
