// What a mode-13 text page must look like, cell by cell, and an exact
// pixel comparison of the virtual screen against it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/display.h"
#include "platform/vga_tables.h"

namespace prismatollo {

// Texts written into the 40 x 25 grid of mode 13, in 8 x 8 cells.
class Mode13Page {
 public:
  static constexpr int kRows = 25;
  static constexpr int kColumns = 40;

  struct Cell {
    std::uint8_t character = ' ';
    int attribute = 0;
    bool written = false;
  };

  void Put(int row, int column, std::string_view text, int attribute) {
    for (const char c : text) {
      Cell& cell = cells_[(row - 1) * kColumns + (column - 1)];
      cell = {static_cast<std::uint8_t>(c), attribute, true};
      ++column;
    }
  }

  // The titled frame as the menu and the help page draw it.
  void PutFramedPanel(std::string_view title) {
    Put(2, 15, "\xDA\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xBF", 36);
    Put(3, 15, "\xB3", 36);
    Put(3, 16, title, 32);
    Put(3, 26, "\xB3", 36);
    Put(4, 15, "\xC6\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xB5", 36);
    Put(5, 3,
        "\xDA" + std::string(11, '\xC4') + "\xD9" + std::string(10, ' ') + "\xC0" +
            std::string(11, '\xC4') + "\xBF",
        36);
    for (int row = 6; row <= 21; ++row) {
      Put(row, 3, "\xB3", 36);
      Put(row, 38, "\xB3", 36);
    }
    Put(22, 3, "\xC0" + std::string(34, '\xC4') + "\xD9", 36);
  }

  const Cell& at(int row, int column) const { return cells_[(row - 1) * kColumns + (column - 1)]; }

  // The attribute pixel (x, y) must have: glyphs in their attribute on
  // attribute 0 in written cells, attribute 0 elsewhere, and the edge of
  // the screen in `edgeAttribute` when it is not negative.
  int PixelFor(int x, int y, int edgeAttribute) const {
    if (edgeAttribute >= 0 && (x == 0 || y == 0 || x == 319 || y == 199)) return edgeAttribute;
    const Cell& cell = at(y / 8 + 1, x / 8 + 1);
    if (!cell.written) return 0;
    const std::uint8_t bits = vga::kFont8x8[cell.character * 8 + y % 8];
    return (bits & (0x80 >> (x % 8))) != 0 ? cell.attribute : 0;
  }

 private:
  std::array<Cell, kRows * kColumns> cells_{};
};

// The first pixels that differ from the page, or "" when none does.
inline std::string PageDifferences(const Display& display, const Mode13Page& page,
                                   int edgeAttribute) {
  if (display.mode() != ScreenMode::Vga320x200) return "not in mode 13";
  std::string report;
  int shown = 0;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const int want = page.PixelFor(x, y, edgeAttribute);
      const int got = display.PixelAt(x, y);
      if (got != want && shown++ < 8) {
        report += "(" + std::to_string(x) + "," + std::to_string(y) + ") is " +
                  std::to_string(got) + ", wants " + std::to_string(want) + "; ";
      }
    }
  }
  return report;
}

}  // namespace prismatollo
