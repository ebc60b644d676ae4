// The display's picture for a terminal, through Chafa: block symbols in
// 24-bit colour, or the iTerm2 image of the picture.
#pragma once

#include <string>
#include <vector>

#include "host/terminal/cp437.h"
#include "host/terminal/terminal_layout.h"
#include "host/terminal/terminal_screen.h"
#include "platform/display.h"

typedef struct ChafaCanvasConfig ChafaCanvasConfig;
typedef struct ChafaSymbolMap ChafaSymbolMap;
typedef struct ChafaCanvas ChafaCanvas;
typedef struct ChafaTermInfo ChafaTermInfo;

namespace prismatollo {

// A canvas of the layout's size in cells.
class PictureConverter {
 public:
  // Block symbols in `characters` (spaces alone where they are ASCII).
  PictureConverter(const PictureLayout& layout, const TerminalSize& size, PictureProtocol protocol,
                   CharacterSet characters);
  ~PictureConverter();
  PictureConverter(const PictureConverter&) = delete;
  PictureConverter& operator=(const PictureConverter&) = delete;

  // Takes `frame` in its palette's colours, scaled to the canvas.
  void Draw(const Frame& frame);
  // Symbols: the cell at (x, y) of the canvas, in two colours of the
  // picture itself.
  TerminalCell CellAt(int x, int y) const;
  // iTerm2: the picture as the terminal's image sequence, shown from the
  // cursor on.
  void AppendPrinted(std::string& out) const;

 private:
  ChafaCanvasConfig* config_ = nullptr;
  ChafaSymbolMap* symbols_ = nullptr;
  ChafaCanvas* canvas_ = nullptr;
  ChafaTermInfo* termInfo_ = nullptr;
  std::vector<std::uint8_t> rgba_;
};

}  // namespace prismatollo
