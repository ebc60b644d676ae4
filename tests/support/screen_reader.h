// Reads back what a player sees on the virtual screen: the characters of
// text cells and their colours. In graphics modes a cell is recognised by
// matching its pixels against the glyphs of the mode's BIOS font.
#pragma once

#include <string>
#include <vector>

#include "platform/display.h"

namespace prismatollo::test {

// The characters (code page 437 bytes) of `length` cells from (row, column),
// 1-based. Graphics modes: a pixel is "on" when its attribute is not 0; a
// cell with no pixel on reads ' ', a cell that matches no glyph reads '?'.
// Text mode: the characters of the cells. Cells outside the grid are a test
// failure and read as nothing.
std::string ReadRow(const Display& display, int row, int column, int length);

// Every row of the grid, each as wide as the grid.
std::vector<std::string> ReadScreen(const Display& display);

// Graphics modes: the attribute of the lit pixels of a cell; -1 when the
// cell is blank, -2 when its lit pixels are not all one attribute.
// Text mode: the foreground of the cell.
int CellAttribute(const Display& display, int row, int column);

// The one attribute of all cells of `length` cells from (row, column) that
// do not read ' '; -1 when they all do, -2 when the attributes differ.
// With ReadRow: "row 10, column 10 reads `(1) Begin Challenge` in 40".
int TextAttribute(const Display& display, int row, int column, int length);

// Graphics modes: true when the cell shows a glyph (or nothing) with every
// other pixel in attribute 0, as text written in an opaque cell leaves it.
// A cell that shows drawing through its glyph is not opaque. Text mode:
// always true.
bool CellIsOpaque(const Display& display, int row, int column);

}  // namespace prismatollo::test
