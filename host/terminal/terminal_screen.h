// The display as terminal cells: text modes cell for cell, graphics modes
// as a picture (block symbols, or a pixel protocol where the terminal has
// one) with every text written on it as terminal characters on top. Only
// what changed since the last frame is sent.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/terminal/cp437.h"
#include "host/terminal/terminal_colour.h"
#include "host/terminal/terminal_layout.h"
#include "platform/display.h"

namespace prismatollo {

// One terminal cell: a character (UTF-8) in two colours, or a blank in the
// terminal's own colours.
struct TerminalCell {
  std::array<char, 4> text{' ', 0, 0, 0};
  std::uint8_t length = 1;
  bool plain = true;  // the terminal's own colours (outside the picture)
  bool blank = true;  // a blank: the foreground does not show
  Rgb8 foreground;
  Rgb8 background;
  bool operator==(const TerminalCell&) const = default;
};

// A cell showing `utf8` in two colours; a blank takes the background's
// colour for its foreground too.
TerminalCell MakeCell(std::string_view utf8, Rgb8 foreground, Rgb8 background);

class PictureConverter;

class TerminalScreen {
 public:
  TerminalScreen(ColourDepth depth, PictureProtocol protocol,
                 CharacterSet characters = CharacterSet::Unicode,
                 SixelBottomRow sixelBottom = SixelBottomRow::Drawn);
  ~TerminalScreen();
  TerminalScreen(const TerminalScreen&) = delete;
  TerminalScreen& operator=(const TerminalScreen&) = delete;

  // The terminal has this size and shows nothing known: the next frame
  // clears it and sends everything.
  void Reset(TerminalSize size);

  // Appends to `out` what turns the terminal from the last frame into
  // `display`; nothing when nothing that shows has changed.
  void Update(const Display& display, std::string& out);

  const PictureLayout& layout() const { return layout_; }
  // The terminal's cells as last composed, row by row (for tests): the
  // picture's or the too-small line's, and the terminal's own blanks
  // around them. Made whole on each call, only for this.
  const std::vector<TerminalCell>& cells() const;

 private:
  void ComposeTooSmall(const PictureLayout& layout);
  void ComposeTextMode(const Display& display);
  void ComposeGraphics(const Display& display);
  void OverlayText(const Display& display);
  void AppendChanges(std::string& out);
  bool AppendUnchangedGap(std::string& out, int row, int column);
  void AppendMove(std::string& out, int row, int column);
  void AppendPixelPicture(std::string& out);
  void AppendSixels(std::string& out);
  void AppendSgr(std::string& out, const TerminalCell& cell);
  TerminalCell& CellAt(int row, int column);
  // The place in cells_ and sent_ of the terminal's cell (row, column).
  std::size_t IndexOf(int row, int column) const;

  // A rectangle of terminal cells.
  struct Box {
    int left = 0;
    int top = 0;
    int columns = 0;
    int rows = 0;
  };

  ColourDepth depth_;
  PictureProtocol protocol_;
  CharacterSet characters_;
  SixelBottomRow sixelBottom_;
  TerminalSize size_;
  PictureLayout layout_;
  bool cleared_ = false;  // the terminal was cleared for this size
  // The only cells drawn in: the picture's, or the too-small line's. The
  // rest of the terminal stays as the clear left it, however large it is.
  Box box_;
  std::vector<TerminalCell> cells_;  // box_.columns * box_.rows
  std::vector<TerminalCell> sent_;   // what the terminal shows there; empty when unknown
  mutable std::vector<TerminalCell> wholeTerminal_;  // cells() made whole
  Frame frame_;                                      // the display's picture, text cells blanked
  Frame lastFrame_;                                  // as last converted
  std::vector<TerminalCell> picture_;            // the converted picture, layout_.columns * rows
  std::unique_ptr<PictureConverter> converter_;  // remade for another number of cells
  int converterColumns_ = 0;
  int converterRows_ = 0;
  bool pixelPictureDue_ = false;
  // The colours and place the terminal is in while appending changes.
  bool sgrKnown_ = false;
  TerminalCell sgr_;
  int cursorRow_ = -1;
  int cursorColumn_ = -1;
};

}  // namespace prismatollo
