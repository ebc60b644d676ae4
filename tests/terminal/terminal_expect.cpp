/*
 * Works out what a terminal pane should show for a display and compares that with what the pane
 * does show. The expected cells come from running the display through the terminal host's own
 * screen composer, so a test holds no second copy of the layout. The comparison goes row by row,
 * turns each wanted 24-bit colour into the form the pane reports at the given depth, and stops at
 * the first mismatch.
 */
#include "terminal/terminal_expect.h"

#include <sstream>

namespace prismatollo::test {

std::vector<TerminalCell> ExpectedCells(const Display& display, int columns, int rows) {
  return ExpectedCells(display, {columns, rows}, PictureProtocol::Symbols);
}

std::vector<TerminalCell> ExpectedCells(const Display& display, TerminalSize size,
                                        PictureProtocol protocol) {
  TerminalScreen screen(ColourDepth::TrueColour, protocol);
  screen.Reset(size);
  // Update needs somewhere to write its output; the bytes are dropped, as only the composed cells
  // matter here.
  std::string bytes;
  screen.Update(display, bytes);
  return screen.cells();
}

PaneColour AsSent(Rgb8 colour, bool background, ColourDepth depth) {
  switch (depth) {
    case ColourDepth::TrueColour:
      return {true, colour.red, colour.green, colour.blue};
    case ColourDepth::Colours256:
      // The palette index travels in the red field, with 255 in the other two; the 16-colour
      // depths put an SGR code there, with zeros.
      return {true, static_cast<std::uint8_t>(Nearest256(colour)), 255, 255};
    case ColourDepth::Colours16:
    case ColourDepth::Colours16DarkBackgrounds: {
      const bool dark = background && depth == ColourDepth::Colours16DarkBackgrounds;
      const int index = dark ? NearestDark(colour) : Nearest16(colour);
      // Index 12 gives 90 + 4 = 94 as a foreground and 104 as a background; index 3 gives 33 and
      // 43.
      const int base = index < 8 ? (background ? 40 : 30) : (background ? 100 : 90);
      return {true, static_cast<std::uint8_t>(base + index % 8), 0, 0};
    }
  }
  return {};
}

std::string Difference(const std::vector<std::vector<PaneCell>>& pane,
                       const std::vector<TerminalCell>& expected, int columns, int rows,
                       ColourDepth depth) {
  if (static_cast<int>(pane.size()) < rows) {
    return "the pane has " + std::to_string(pane.size()) + " rows";
  }
  // Each pane row must hold at least `columns` cells, and `expected` rows * columns of them, row
  // after row: neither is checked here.
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      const TerminalCell& want = expected[static_cast<std::size_t>(row * columns + column)];
      const PaneCell& got = pane[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
      const std::string text(want.text.data(), want.length);
      std::ostringstream where;
      where << "row " << row << ", column " << column << ": ";
      // An erased cell has no text to compare, so it matches a blank only, whatever the colours.
      if (got.erased) {
        if (!want.blank) return where.str() + "nothing instead of '" + text + "'";
        continue;
      }
      if (got.text != text) return where.str() + "'" + got.text + "' instead of '" + text + "'";
      if (want.plain) {
        if (got.background.set)
          return where.str() + "a background where the terminal's own was due";
        continue;
      }
      if (!(got.background == AsSent(want.background, true, depth))) {
        return where.str() + "another background";
      }
      if (!want.blank && !(got.foreground == AsSent(want.foreground, false, depth))) {
        return where.str() + "another foreground";
      }
    }
  }
  return "";
}

bool ChallengeLabelsShown(TmuxPane& pane) {
  // Text row 26, columns 2, 5 and 8 of an 80 x 30 picture at the top left.
  const std::vector<std::vector<PaneCell>> cells = pane.Cells();
  return cells.size() > 25 && cells[25].size() > 7 && cells[25][1].text == "B" &&
         cells[25][4].text == "R" && cells[25][7].text == "G";
}

std::string GameCommand(const std::string& arguments, const std::string& environment) {
  // Only the program's path is quoted: the shell splits `environment` and `arguments` into words,
  // so each may hold several.
  return "env " + environment + " " + ShellQuote(PRISMATOLLO_BINARY) + " --host terminal --mute " +
         arguments;
}

}  // namespace prismatollo::test
