/*
 * Turns the pixels of a character cell back into the character a viewer would read. ReadRow and
 * TextAttribute check each cell against the grid, then go through CharacterAt, which takes the
 * stored character in text mode and otherwise packs the cell's pixels into a pattern and looks it
 * up in an index built from the font. Colours are read from the same pixels, or from the stored
 * cell in text mode. Rows and columns count from 1, pixels from 0.
 */
#include "support/screen_reader.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <map>

#include "platform/vga_tables.h"

namespace prismatollo::test {
namespace {

constexpr int kCellWidthPx = 8;
constexpr int kTallestCellPx = 16;

// The lit pixels of one cell, a byte a pixel row, bit 7 the leftmost.
using CellPattern = std::array<std::uint8_t, kTallestCellPx>;

// Pattern -> character for one font. Where glyphs look alike the lowest
// printable code wins, then the lowest control code, so text reads as text.
using GlyphIndex = std::map<CellPattern, char>;

// Glyphs lie one after another, `height` bytes each. An 8-row glyph leaves the last 8 bytes of its
// pattern zero, just as PatternAt does for an 8-row cell, so the two compare equal.
GlyphIndex IndexFont(const std::uint8_t* font, int height) {
  GlyphIndex index;
  const auto add = [&](int code) {
    CellPattern pattern{};
    for (int y = 0; y < height; ++y) pattern[y] = font[code * height + y];
    index.emplace(pattern, static_cast<char>(code));  // keeps the first one added
  };
  for (int code = 32; code < 256; ++code) add(code);
  for (int code = 0; code < 32; ++code) add(code);
  return index;
}

const GlyphIndex& GlyphsOf(int cellHeight) {
  // Each index is built once, on the first call, and kept for later lookups.
  static const GlyphIndex kTall = IndexFont(vga::kFont8x16.data(), 16);
  static const GlyphIndex kShortGlyphs = IndexFont(vga::kFont8x8.data(), 8);
  return cellHeight == 16 ? kTall : kShortGlyphs;
}

bool InGrid(const Display& display, int row, int column) {
  return row >= 1 && row <= display.rows() && column >= 1 && column <= display.columns();
}

// With 8-row cells, row 2, column 3 starts at pixel (16, 8). A lit pixel at x = 2 sets 0x80 >> 2 =
// 0x20.
CellPattern PatternAt(const Display& display, int row, int column) {
  CellPattern pattern{};
  const int left = (column - 1) * kCellWidthPx;
  const int top = (row - 1) * display.cellHeight();
  for (int y = 0; y < display.cellHeight(); ++y) {
    for (int x = 0; x < kCellWidthPx; ++x) {
      if (display.PixelAt(left + x, top + y) != 0)
        pattern[y] |= static_cast<std::uint8_t>(0x80 >> x);
    }
  }
  return pattern;
}

char CharacterAt(const Display& display, int row, int column) {
  if (display.isTextMode()) return static_cast<char>(display.CellAt(row, column).character);
  const CellPattern pattern = PatternAt(display, row, column);
  if (pattern == CellPattern{}) return ' ';
  const GlyphIndex& glyphs = GlyphsOf(display.cellHeight());
  const auto found = glyphs.find(pattern);
  return found == glyphs.end() ? '?' : found->second;
}

}  // namespace

// A range that runs off the grid stops at the first bad cell: from column 78 of 80 with length 5,
// three characters come back with one failure.
std::string ReadRow(const Display& display, int row, int column, int length) {
  std::string text;
  for (int i = 0; i < length; ++i) {
    if (!InGrid(display, row, column + i)) {
      ADD_FAILURE() << "ReadRow: cell (" << row << ", " << column + i << ") is outside the "
                    << display.columns() << " x " << display.rows() << " grid";
      break;
    }
    text += CharacterAt(display, row, column + i);
  }
  return text;
}

std::vector<std::string> ReadScreen(const Display& display) {
  std::vector<std::string> lines;
  for (int row = 1; row <= display.rows(); ++row) {
    lines.push_back(ReadRow(display, row, 1, display.columns()));
  }
  return lines;
}

int CellAttribute(const Display& display, int row, int column) {
  if (!InGrid(display, row, column)) {
    ADD_FAILURE() << "CellAttribute: cell (" << row << ", " << column << ") is outside the grid";
    return -1;
  }
  if (display.isTextMode()) return display.CellAt(row, column).foreground;
  const int left = (column - 1) * kCellWidthPx;
  const int top = (row - 1) * display.cellHeight();
  // -1 means no lit pixel seen yet. It cannot be mistaken for a colour found, because pixels of 0
  // are skipped.
  int attribute = -1;
  for (int y = 0; y < display.cellHeight(); ++y) {
    for (int x = 0; x < kCellWidthPx; ++x) {
      const int pixel = display.PixelAt(left + x, top + y);
      if (pixel == 0) continue;
      if (attribute == -1) {
        attribute = pixel;
      } else if (pixel != attribute) {
        return -2;
      }
    }
  }
  return attribute;
}

int TextAttribute(const Display& display, int row, int column, int length) {
  int shared = -1;
  for (int i = 0; i < length; ++i) {
    if (!InGrid(display, row, column + i)) {
      ADD_FAILURE() << "TextAttribute: cell (" << row << ", " << column + i
                    << ") is outside the grid";
      return -2;
    }
    // In text mode a space still has a foreground, so it must be passed over before its colour is
    // asked for.
    if (CharacterAt(display, row, column + i) == ' ') continue;
    const int attribute = CellAttribute(display, row, column + i);
    if (attribute == -1) continue;
    // Attributes 40, 40, 12 give -2 at the third cell.
    if (attribute == -2 || (shared != -1 && attribute != shared)) return -2;
    shared = attribute;
  }
  return shared;
}

bool CellIsOpaque(const Display& display, int row, int column) {
  if (display.isTextMode()) return true;
  // A lit pixel outside the glyph would make the cell match no glyph.
  return CharacterAt(display, row, column) != '?';
}

}  // namespace prismatollo::test
