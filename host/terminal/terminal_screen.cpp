#include "host/terminal/terminal_screen.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "host/terminal/cp437.h"
#include "host/terminal/terminal_image.h"
#include "host/terminal/terminal_picture.h"

namespace prismatollo {

namespace {

constexpr std::string_view kClear = "\x1B[0m\x1B[2J";
constexpr std::string_view kSixelCursorBeside = "\x1B[?8452h";
constexpr std::string_view kSixelCursorBelow = "\x1B[?8452l";
// Sixel images are drawn in bands of this many pixel rows.
constexpr int kSixelBandPx = 6;
// To the top left, then the screen scrolled down a row (reverse index on
// the top row).
constexpr std::string_view kScrollDownOneRow = "\x1B[H\x1BM";
// Blanks in a row from this many on are erased rather than written.
constexpr int kShortestErasedRun = 6;
// Unchanged cells up to this many are written again rather than stepped over.
constexpr int kLongestRewrittenGap = 3;

}  // namespace

TerminalCell MakeCell(std::string_view utf8, Rgb8 foreground, Rgb8 background) {
  TerminalCell cell;
  const std::size_t length = std::min<std::size_t>(utf8.size(), cell.text.size());
  std::memcpy(cell.text.data(), utf8.data(), length);
  cell.length = static_cast<std::uint8_t>(length);
  cell.plain = false;
  // A blank shows no foreground: it takes the background's, so that blanks
  // in different inks compare equal and need no colour change of their own.
  const bool blank = length == 1 && cell.text[0] == ' ';
  cell.foreground = blank ? background : foreground;
  cell.background = background;
  cell.blank = blank;
  return cell;
}

namespace {

// A cell the picture's pixels cover (pixel protocols): no character of its own.
TerminalCell ImageCell() {
  TerminalCell cell;
  cell.length = 0;
  return cell;
}

// The cursor to the 0-based (row, column), wherever it is.
void AppendCursorTo(std::string& out, int row, int column) {
  out += "\x1B[" + std::to_string(row + 1) + ";" + std::to_string(column + 1) + "H";
}

bool SameFrame(const Frame& a, const Frame& b) {
  return a.mode == b.mode && a.width == b.width && a.height == b.height && a.palette == b.palette &&
         a.pixels.size() == b.pixels.size() &&
         std::memcmp(a.pixels.data(), b.pixels.data(), a.pixels.size()) == 0;
}

}  // namespace

TerminalScreen::TerminalScreen(ColourDepth depth, PictureProtocol protocol, CharacterSet characters,
                               SixelBottomRow sixelBottom)
    : depth_(depth), protocol_(protocol), characters_(characters), sixelBottom_(sixelBottom) {}

TerminalScreen::~TerminalScreen() = default;

void TerminalScreen::Reset(TerminalSize size) {
  size_ = size;
  layout_ = PictureLayout{};
  cleared_ = false;
  sent_.clear();
  lastFrame_ = Frame{};
  converter_.reset();
}

std::size_t TerminalScreen::IndexOf(int row, int column) const {
  return static_cast<std::size_t>(row - box_.top) * static_cast<std::size_t>(box_.columns) +
         static_cast<std::size_t>(column - box_.left);
}

TerminalCell& TerminalScreen::CellAt(int row, int column) {
  return cells_[IndexOf(row, column)];
}

const std::vector<TerminalCell>& TerminalScreen::cells() const {
  std::vector<TerminalCell>& all = wholeTerminal_;
  all.assign(static_cast<std::size_t>(std::max(size_.columns, 0)) *
                 static_cast<std::size_t>(std::max(size_.rows, 0)),
             TerminalCell{});
  for (int row = 0; row < box_.rows; ++row) {
    for (int column = 0; column < box_.columns; ++column) {
      all[static_cast<std::size_t>(box_.top + row) * static_cast<std::size_t>(size_.columns) +
          static_cast<std::size_t>(box_.left + column)] =
          cells_[static_cast<std::size_t>(row) * static_cast<std::size_t>(box_.columns) +
                 static_cast<std::size_t>(column)];
    }
  }
  return all;
}

namespace {

std::string TooSmallLine(const PictureLayout& layout, const TerminalSize& size) {
  return "Please make the terminal at least " + std::to_string(layout.minColumns) + " x " +
         std::to_string(layout.minRows) + " (it is " + std::to_string(size.columns) + " x " +
         std::to_string(size.rows) + ")";
}

}  // namespace

void TerminalScreen::Update(const Display& display, std::string& out) {
  const PictureLayout layout =
      PlanLayout(display.mode(), display.columns(), display.rows(), size_, protocol_);
  if (!(layout == layout_)) {
    layout_ = layout;
    cleared_ = false;
    lastFrame_ = Frame{};
  }
  if (!cleared_) {
    // A new size or layout: start from a clear terminal.
    out += kClear;
    if (protocol_ == PictureProtocol::Kitty) out += kKittyDeleteAll;
    if (characters_ == CharacterSet::DecGraphics) out += kDecGraphicsInG1;
    if (layout_.fits) {
      box_ = {layout_.left, layout_.top, layout_.columns, layout_.rows};
    } else if (size_.rows > 0 && size_.columns > 0) {
      const int length =
          std::min(static_cast<int>(TooSmallLine(layout_, size_).size()), size_.columns);
      box_ = {(size_.columns - length) / 2, (size_.rows - 1) / 2, length, 1};
    } else {
      box_ = Box{};
    }
    sent_.assign(static_cast<std::size_t>(box_.columns) * static_cast<std::size_t>(box_.rows),
                 TerminalCell{});
    sgrKnown_ = true;
    sgr_ = TerminalCell{};
    cursorRow_ = cursorColumn_ = -1;
    cleared_ = true;
  }
  cells_.assign(sent_.size(), TerminalCell{});
  if (!layout_.fits) {
    ComposeTooSmall(layout_);
  } else if (display.isTextMode()) {
    ComposeTextMode(display);
  } else {
    ComposeGraphics(display);
  }
  if (pixelPictureDue_) AppendPixelPicture(out);
  AppendChanges(out);
}

void TerminalScreen::ComposeTooSmall(const PictureLayout& layout) {
  const std::string line = TooSmallLine(layout, size_);
  for (int i = 0; i < box_.columns; ++i) {
    TerminalCell& cell = CellAt(box_.top, box_.left + i);
    cell.text[0] = line[static_cast<std::size_t>(i)];
  }
}

void TerminalScreen::ComposeTextMode(const Display& display) {
  const Palette& palette = display.palette();
  const int per = layout_.cellsPerTextColumn;
  for (int row = 0; row < display.rows(); ++row) {
    for (int column = 0; column < display.columns(); ++column) {
      const TextCell text = display.CellAt(row + 1, column + 1);
      // Blink is not shown, as in the window; the background takes the
      // eight dark colours.
      const Rgb8 foreground = ToRgb8(palette[text.foreground & 15]);
      const Rgb8 background = ToRgb8(palette[text.background & 7]);
      const int x = layout_.left + column * per;
      CellAt(layout_.top + row, x) =
          MakeCell(Cp437ToText(text.character, characters_), foreground, background);
      for (int extra = 1; extra < per; ++extra) {
        CellAt(layout_.top + row, x + extra) =
            MakeCell(RightFiller(text.character, characters_), foreground, background);
      }
    }
  }
}

void TerminalScreen::ComposeGraphics(const Display& display) {
  display.Render(frame_);
  // Text cells become blank in the picture: their characters come on top
  // as terminal characters, in the cell's own colours.
  const int cellHeight = display.cellHeight();
  constexpr int kCellWidth = 8;
  for (int row = 0; row < display.rows(); ++row) {
    for (int column = 0; column < display.columns(); ++column) {
      if (!display.TextAt(row + 1, column + 1)) continue;
      std::uint8_t* line =
          &frame_.pixels[static_cast<std::size_t>(row) * cellHeight * frame_.width +
                         static_cast<std::size_t>(column) * kCellWidth];
      for (int y = 0; y < cellHeight; ++y, line += frame_.width) std::memset(line, 0, kCellWidth);
    }
  }
  if (!SameFrame(frame_, lastFrame_)) {
    lastFrame_ = frame_;
    // kitty's picture lies under the text: a cell of it is a blank in the
    // terminal's own colours, written where text stood, so that no word
    // the game no longer shows stays over it. Sixel and iTerm2 pictures
    // replace their cells.
    picture_.assign(static_cast<std::size_t>(layout_.columns) * layout_.rows,
                    protocol_ == PictureProtocol::Kitty ? TerminalCell{} : ImageCell());
    if (protocol_ == PictureProtocol::Symbols || protocol_ == PictureProtocol::Iterm2) {
      // One canvas for the run, made again only for another number of cells.
      if (converter_ == nullptr || converterColumns_ != layout_.columns ||
          converterRows_ != layout_.rows) {
        converter_ = std::make_unique<PictureConverter>(layout_, size_, protocol_, characters_);
        converterColumns_ = layout_.columns;
        converterRows_ = layout_.rows;
      }
      converter_->Draw(frame_);
    }
    if (protocol_ == PictureProtocol::Symbols) {
      for (int y = 0; y < layout_.rows; ++y) {
        for (int x = 0; x < layout_.columns; ++x) {
          picture_[static_cast<std::size_t>(y) * layout_.columns + x] = converter_->CellAt(x, y);
        }
      }
    } else {
      pixelPictureDue_ = true;
    }
  }
  for (int y = 0; y < layout_.rows; ++y) {
    for (int x = 0; x < layout_.columns; ++x) {
      CellAt(layout_.top + y, layout_.left + x) =
          picture_[static_cast<std::size_t>(y) * layout_.columns + x];
    }
  }
  OverlayText(display);
  if (protocol_ == PictureProtocol::Sixels || protocol_ == PictureProtocol::Iterm2) {
    // A character where the picture now shows: only the picture again
    // covers it.
    for (std::size_t i = 0; i < cells_.size() && !pixelPictureDue_; ++i) {
      pixelPictureDue_ = cells_[i].length == 0 && sent_[i].length != 0;
    }
  }
}

void TerminalScreen::OverlayText(const Display& display) {
  const Rgb8 paper = ToRgb8(display.palette()[0]);
  const int per = layout_.cellsPerTextColumn;
  int previousY = -1;
  for (int row = 0; row < display.rows(); ++row) {
    const int y =
        layout_.top + TerminalRowOfText(row, display.cellHeight(), display.height(), layout_.rows);
    for (int column = 0; column < display.columns(); ++column) {
      const std::optional<TextCell> text = display.TextAt(row + 1, column + 1);
      if (!text) continue;
      const Rgb8 ink = ToRgb8(display.palette()[text->foreground]);
      const int x = layout_.left + column * per;
      CellAt(y, x) = MakeCell(Cp437ToText(text->character, characters_), ink, paper);
      for (int extra = 1; extra < per; ++extra) {
        CellAt(y, x + extra) = MakeCell(RightFiller(text->character, characters_), ink, paper);
      }
      // Rows of the terminal between this text row and the one above: a
      // line running down through both goes on through them.
      const std::optional<TextCell> above =
          row > 0 ? display.TextAt(row, column + 1) : std::optional<TextCell>{};
      if (!above || previousY < 0) continue;
      const std::string_view filler =
          VerticalFiller(above->character, text->character, characters_);
      if (filler.empty()) continue;
      const Rgb8 aboveInk = ToRgb8(display.palette()[above->foreground]);
      for (int gap = previousY + 1; gap < y; ++gap) {
        CellAt(gap, x) = MakeCell(filler, aboveInk, paper);
        for (int extra = 1; extra < per; ++extra)
          CellAt(gap, x + extra) = MakeCell(" ", aboveInk, paper);
      }
    }
    previousY = y;
  }
}

void TerminalScreen::AppendPixelPicture(std::string& out) {
  pixelPictureDue_ = false;
  switch (protocol_) {
    case PictureProtocol::Sixels:
      AppendSixels(out);
      break;
    case PictureProtocol::Kitty:
      AppendCursorTo(out, layout_.top, layout_.left);
      AppendKittyPicture(frame_, layout_.columns, layout_.rows, out);
      break;
    case PictureProtocol::Iterm2:
      AppendCursorTo(out, layout_.top, layout_.left);
      if (converter_ != nullptr) converter_->AppendPrinted(out);
      break;
    case PictureProtocol::Symbols:
      break;
  }
  // A sixel or iTerm2 picture covers its cells: every text on it goes out
  // again. kitty's lies under the text, which stays.
  if (protocol_ != PictureProtocol::Kitty) std::fill(sent_.begin(), sent_.end(), ImageCell());
  sgrKnown_ = false;
  cursorRow_ = cursorColumn_ = -1;
}

void TerminalScreen::AppendSixels(std::string& out) {
  // Exactly the pixels of its cells, so that each text row lands on the
  // terminal row the picture puts it on. The cursor stays on the image's
  // last row rather than going below it (mode 8452), so that a picture down
  // to the bottom row does not scroll the screen by one.
  const int widthPx = layout_.columns * size_.cellWidthPx;
  const int heightPx = layout_.rows * size_.cellHeightPx;
  out += kSixelCursorBeside;
  const int bottomRow = layout_.top + layout_.rows - 1;
  if (sixelBottom_ == SixelBottomRow::ScrollsUp && bottomRow == size_.rows - 1 &&
      layout_.rows > 1 && size_.cellHeightPx > kSixelBandPx) {
    // A terminal that scrolls for a band beginning within its bottom row
    // gets that row first, as an image of its own: it scrolls the screen
    // up one row, which is then scrolled back down, so that the row stands
    // where it belongs. The rest of the picture begins no band below the
    // top of the bottom row.
    const int restPx = heightPx - size_.cellHeightPx;
    AppendCursorTo(out, bottomRow, layout_.left);
    AppendSixelRows(frame_, widthPx, heightPx, PixelRows{restPx, size_.cellHeightPx}, out);
    out += kScrollDownOneRow;
    AppendCursorTo(out, layout_.top, layout_.left);
    AppendSixelRows(frame_, widthPx, heightPx, PixelRows{0, restPx}, out);
  } else {
    AppendCursorTo(out, layout_.top, layout_.left);
    AppendSixelPicture(frame_, widthPx, heightPx, out);
  }
  out += kSixelCursorBelow;
}

void TerminalScreen::AppendSgr(std::string& out, const TerminalCell& cell) {
  if (sgrKnown_ && sgr_.plain == cell.plain &&
      (cell.plain || ((cell.blank || sgr_.foreground == cell.foreground) &&
                      sgr_.background == cell.background))) {
    return;
  }
  if (sgrKnown_ && !sgr_.plain && !cell.plain && cell.blank) {
    // A blank needs only its background.
    out += "\x1B[";
    AppendColourParameters(out, cell.background, true, depth_);
    out += 'm';
    sgr_.background = cell.background;
    return;
  }
  if (cell.plain) {
    out += "\x1B[0m";
  } else {
    out += "\x1B[";
    bool first = true;
    if (!sgrKnown_ || sgr_.plain) {
      out += '0';
      first = false;
    }
    const bool all = !sgrKnown_ || sgr_.plain;
    if (all || !(sgr_.foreground == cell.foreground)) {
      if (!first) out += ';';
      AppendColourParameters(out, cell.foreground, false, depth_);
      first = false;
    }
    if (all || !(sgr_.background == cell.background)) {
      if (!first) out += ';';
      AppendColourParameters(out, cell.background, true, depth_);
    }
    out += 'm';
  }
  sgr_ = cell;
  sgrKnown_ = true;
}

void TerminalScreen::AppendChanges(std::string& out) {
  const int endColumn = box_.left + box_.columns;
  for (int row = box_.top; row < box_.top + box_.rows; ++row) {
    for (int column = box_.left; column < endColumn; ++column) {
      const std::size_t index = IndexOf(row, column);
      const TerminalCell& cell = cells_[index];
      if (cell.length == 0 || cell == sent_[index]) continue;
      // A run of changed blanks in one colour is erased in one go: the
      // terminal erases in the colours in force.
      int run = 1;
      if (cell.blank) {
        while (column + run < endColumn) {
          const std::size_t next = index + static_cast<std::size_t>(run);
          if (!(cells_[next] == cell) || cells_[next] == sent_[next]) break;
          ++run;
        }
      }
      if (row != cursorRow_ || column != cursorColumn_) {
        if (!AppendUnchangedGap(out, row, column)) AppendMove(out, row, column);
      }
      AppendSgr(out, cell);
      if (run >= kShortestErasedRun) {
        out += "\x1B[" + std::to_string(run) + "X";
        for (int i = 0; i < run; ++i) sent_[index + static_cast<std::size_t>(i)] = cell;
        cursorRow_ = -1;  // the cursor stays where it was: the next cell moves it
        column += run - 1;
        continue;
      }
      out.append(cell.text.data(), cell.length);
      sent_[index] = cell;
      cursorRow_ = row;
      cursorColumn_ = column + 1;
    }
  }
}

bool TerminalScreen::AppendUnchangedGap(std::string& out, int row, int column) {
  // A few unchanged cells in the colours in force cost less written again
  // than stepped over.
  if (row != cursorRow_ || column <= cursorColumn_ ||
      column - cursorColumn_ > kLongestRewrittenGap || !sgrKnown_) {
    return false;
  }
  if (cursorColumn_ < box_.left) return false;
  const std::size_t first = IndexOf(row, cursorColumn_);
  const std::size_t end = IndexOf(row, column);
  for (std::size_t i = first; i < end; ++i) {
    const TerminalCell& cell = sent_[i];
    if (cell.length != 1 || cell.plain != sgr_.plain) return false;
    if (!cell.plain && (!(cell.background == sgr_.background) ||
                        (!cell.blank && !(cell.foreground == sgr_.foreground)))) {
      return false;
    }
  }
  for (std::size_t i = first; i < end; ++i) out += sent_[i].text[0];
  cursorColumn_ = column;
  return true;
}

void TerminalScreen::AppendMove(std::string& out, int row, int column) {
  if (row == cursorRow_ && column > cursorColumn_) {
    out += "\x1B[" + std::to_string(column - cursorColumn_) + "C";  // forward on the same row
  } else {
    AppendCursorTo(out, row, column);
  }
}

}  // namespace prismatollo
