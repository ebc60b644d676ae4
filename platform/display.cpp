// The VGA display: modes 12, 13, 2 and 0, text in the BIOS fonts, lines,
// boxes, circles and fills, and the palette.

#include "platform/display.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/runtime.h"
#include "platform/vga_tables.h"

namespace prismatollo {
namespace {

constexpr int kGlyphWidthPx = 8;
constexpr int kTallCellHeightPx = 16;  // 8 x 16 font: modes 12 and 0
constexpr int kShortCellHeightPx = 8;  // 8 x 8 font: modes 13 and 2
constexpr int kTextModeRows = 25;
constexpr int kTextModeMaxBackground = 15;
constexpr int kTextModeMaxForeground = 31;  // 16-31 blink
constexpr int kSixteenColourEntries = 16;
constexpr std::uint8_t kFullLevel = 63;
constexpr std::int64_t kPaletteValueMask = 0x3F3F3F;  // red 0-5, green 8-13, blue 16-21
constexpr std::size_t kFillStackReserve = 2048;       // spans

// The geometry of each screen mode.
struct ModeShape {
  int widthPx = 0;
  int heightPx = 0;
  int columns = 0;
  int rows = 0;
  int cellHeightPx = 0;
  int maxAttribute = 0;
  int maxForeground = 0;
  int defaultForeground = 0;
};

constexpr ModeShape kMode12{640, 480, 80, 30, kTallCellHeightPx, 15, 15, 15};
constexpr ModeShape kMode13{320, 200, 40, 25, kShortCellHeightPx, 255, 255, 15};
constexpr ModeShape kMode2{640, 200, 80, 25, kShortCellHeightPx, 1, 1, 1};
constexpr ModeShape kMode0{0, 0, 80, kTextModeRows, kTallCellHeightPx, 15, kTextModeMaxForeground,
                           7};

const ModeShape& ShapeOf(ScreenMode mode) {
  switch (mode) {
    case ScreenMode::Vga640x480:
      return kMode12;
    case ScreenMode::Vga320x200:
      return kMode13;
    case ScreenMode::Mono640x200:
      return kMode2;
    case ScreenMode::Text:
      break;
  }
  return kMode0;
}

// Each byte of a glyph row spelt out as eight pixel masks, leftmost first.
constexpr auto kRowMasks = [] {
  std::array<std::array<std::uint8_t, kGlyphWidthPx>, 256> masks{};
  for (unsigned bits = 0; bits < 256; ++bits) {
    for (unsigned x = 0; x < kGlyphWidthPx; ++x) {
      masks[bits][x] = (bits & (0x80u >> x)) != 0 ? 0xFF : 0x00;
    }
  }
  return masks;
}();

// An attribute in each of the eight bytes of a word.
constexpr std::uint64_t Spread(std::uint8_t attribute) {
  return attribute * std::uint64_t{0x0101010101010101};
}

// One pixel row of a cell: the glyph's pixels in `ink`, the rest `paper`
// (both spread over a word), eight pixels in one store.
void PaintGlyphRow(std::uint8_t* line, std::uint8_t bits, std::uint64_t ink, std::uint64_t paper) {
  std::uint64_t mask;
  std::memcpy(&mask, kRowMasks[bits].data(), sizeof mask);
  const std::uint64_t pixels = (mask & ink) | (~mask & paper);
  std::memcpy(line, &pixels, sizeof pixels);
}

bool IsKnownMode(ScreenMode mode) {
  return mode == ScreenMode::Vga640x480 || mode == ScreenMode::Vga320x200 ||
         mode == ScreenMode::Mono640x200 || mode == ScreenMode::Text;
}

const std::uint8_t* GlyphRows(int cellHeightPx, std::uint8_t character) {
  return cellHeightPx == kTallCellHeightPx ? &vga::kFont8x16[character * kTallCellHeightPx]
                                           : &vga::kFont8x8[character * kShortCellHeightPx];
}

}  // namespace

const Palette& DefaultPalette() {
  static const Palette kPalette = [] {
    Palette table{};
    for (std::size_t entry = 0; entry < table.size(); ++entry) {
      table[entry] = Rgb6{vga::kDefaultPalette[entry * 3], vga::kDefaultPalette[entry * 3 + 1],
                          vga::kDefaultPalette[entry * 3 + 2]};
    }
    return table;
  }();
  return kPalette;
}

Display::Display() {
  pixels_.reserve(static_cast<std::size_t>(kMaxWidth) * kMaxHeight);
  cells_.reserve(static_cast<std::size_t>(kMode0.columns) * kTextModeRows);
  writtenText_.reserve(static_cast<std::size_t>(kMode12.columns) * kMode12.rows);
  fillStack_.reserve(kFillStackReserve);
  ResetMode(ScreenMode::Text, kMode0.columns);
}

int Display::maxAttribute() const {
  return ShapeOf(mode_).maxAttribute;
}

int Display::maxForeground() const {
  return ShapeOf(mode_).maxForeground;
}

void Display::CheckAttribute(int attribute) const {
  RequireInRange(attribute >= 0 && attribute <= maxAttribute());
}

void Display::CheckDrawing(int attribute) const {
  RequireInRange(!isTextMode());
  CheckAttribute(attribute);
}

void Display::ResetMode(ScreenMode mode, int columns) {
  const ModeShape& shape = ShapeOf(mode);
  mode_ = mode;
  width_ = shape.widthPx;
  height_ = shape.heightPx;
  columns_ = columns;
  rows_ = shape.rows;
  cellHeight_ = shape.cellHeightPx;
  cursorRow_ = 1;
  cursorColumn_ = 1;
  foreground_ = shape.defaultForeground;
  background_ = 0;

  palette_ = Palette{};
  const Palette& defaults = DefaultPalette();
  if (mode == ScreenMode::Vga320x200) {
    palette_ = defaults;
  } else if (mode == ScreenMode::Mono640x200) {
    palette_[1] = Rgb6{kFullLevel, kFullLevel, kFullLevel};
  } else {
    std::copy_n(defaults.begin(), kSixteenColourEntries, palette_.begin());
  }

  if (mode == ScreenMode::Text) {
    pixels_.clear();
    writtenText_.clear();
    cells_.assign(static_cast<std::size_t>(columns_) * rows_, TextCell{' ', 7, 0});
  } else {
    cells_.clear();
    pixels_.assign(static_cast<std::size_t>(width_) * height_, 0);
    writtenText_.assign(static_cast<std::size_t>(columns_) * rows_, WrittenText{});
  }
  Touch();
}

void Display::SetScreenMode(ScreenMode mode) {
  RequireInRange(IsKnownMode(mode));
  if (mode == mode_) return;
  // Text mode keeps the width of a 40-column mode it replaces.
  const int columns = mode == ScreenMode::Text ? (columns_ == 40 ? 40 : 80) : ShapeOf(mode).columns;
  ResetMode(mode, columns);
}

void Display::ClearScreen() {
  if (isTextMode()) {
    std::fill(cells_.begin(), cells_.end(),
              TextCell{' ', static_cast<std::uint8_t>(foreground_),
                       static_cast<std::uint8_t>(background_)});
  } else {
    // A byte, not the int 0: filled as one block (memset) in every build,
    // where an int is stored pixel by pixel, each store checked under the
    // sanitizers.
    std::fill(pixels_.begin(), pixels_.end(), std::uint8_t{0});
    std::fill(writtenText_.begin(), writtenText_.end(), WrittenText{});
  }
  cursorRow_ = 1;
  cursorColumn_ = 1;
  Touch();
}

void Display::SetColour(int foreground) {
  RequireInRange(foreground >= 0 && foreground <= maxForeground());
  foreground_ = foreground;
}

void Display::SetColour(int foreground, int background) {
  RequireInRange(isTextMode());
  RequireInRange(foreground >= 0 && foreground <= maxForeground());
  RequireInRange(background >= 0 && background <= kTextModeMaxBackground);
  foreground_ = foreground;
  background_ = background;
}

void Display::LocateCursor(int row, int column) {
  RequireInRange(row >= 1 && row <= rows_ && column >= 1 && column <= columns_);
  cursorRow_ = row;
  cursorColumn_ = column;
}

void Display::PrintText(std::string_view text, TextEnd end) {
  const bool lineEnd = end == TextEnd::NewLine;
  if (text.empty() && !lineEnd) return;
  for (const char character : text) WriteCharacter(static_cast<std::uint8_t>(character));
  if (lineEnd) NewLine();  // the cursor does not show; a scroll touches by itself
  if (!text.empty()) Touch();
}

void Display::PrintNumber(long value) {
  // A number as the screens print it: the sign place, the digits, one blank.
  char text[24];
  char digits[20];
  std::size_t length = 0;
  std::size_t digitCount = 0;
  unsigned long magnitude =
      value < 0 ? 0UL - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
  do {
    digits[digitCount++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  text[length++] = value < 0 ? '-' : ' ';
  while (digitCount > 0) text[length++] = digits[--digitCount];
  text[length++] = ' ';
  PrintText(std::string_view(text, length), TextEnd::SameLine);
}

void Display::PrintSpaces(int count) {
  // The count is taken modulo the line width; below zero is none.
  const int blanks = count > 0 ? count % columns_ : 0;
  if (blanks == 0) return;
  for (int i = 0; i < blanks; ++i) WriteCharacter(' ');
  Touch();
}

void Display::WriteCharacter(std::uint8_t character) {
  // A character that would fall past the last column goes to the next row.
  if (cursorColumn_ > columns_) {
    cursorColumn_ = 1;
    AdvanceRow();
  }
  const int row = cursorRow_ - 1;
  const int column = cursorColumn_ - 1;
  if (isTextMode()) {
    cells_[static_cast<std::size_t>(row) * columns_ + column] = TextCell{
        character, static_cast<std::uint8_t>(foreground_), static_cast<std::uint8_t>(background_)};
  } else {
    // Opaque cell: the glyph in the foreground, the rest attribute 0.
    const std::uint8_t* glyph = GlyphRows(cellHeight_, character);
    const std::uint64_t ink = Spread(static_cast<std::uint8_t>(foreground_));
    std::uint8_t* line = &pixels_[static_cast<std::size_t>(row) * cellHeight_ * width_ +
                                  static_cast<std::size_t>(column) * kGlyphWidthPx];
    for (int y = 0; y < cellHeight_; ++y, line += width_) PaintGlyphRow(line, glyph[y], ink, 0);
    writtenText_[static_cast<std::size_t>(row) * columns_ + column] =
        WrittenText{character, static_cast<std::uint8_t>(foreground_), true};
  }
  ++cursorColumn_;
}

void Display::NewLine() {
  cursorColumn_ = 1;
  AdvanceRow();
}

void Display::AdvanceRow() {
  if (cursorRow_ < rows_) {
    ++cursorRow_;
  } else {
    ScrollUp();
  }
}

void Display::ScrollUp() {
  if (isTextMode()) {
    const auto width = static_cast<std::ptrdiff_t>(columns_);
    std::move(cells_.begin() + width, cells_.end(), cells_.begin());
    std::fill(cells_.end() - width, cells_.end(),
              TextCell{' ', static_cast<std::uint8_t>(foreground_),
                       static_cast<std::uint8_t>(background_)});
  } else {
    const auto band = static_cast<std::ptrdiff_t>(cellHeight_) * width_;
    std::memmove(pixels_.data(), pixels_.data() + band,
                 pixels_.size() - static_cast<std::size_t>(band));
    std::fill(pixels_.end() - band, pixels_.end(), std::uint8_t{0});
    const auto width = static_cast<std::ptrdiff_t>(columns_);
    std::move(writtenText_.begin() + width, writtenText_.end(), writtenText_.begin());
    std::fill(writtenText_.end() - width, writtenText_.end(), WrittenText{});
  }
  Touch();
}

void Display::SetPaletteEntry(int attribute, std::int64_t paletteValue) {
  CheckAttribute(attribute);
  RequireInRange(paletteValue >= 0 && (paletteValue & ~kPaletteValueMask) == 0);
  const Rgb6 colour{static_cast<std::uint8_t>(paletteValue & 0x3F),
                    static_cast<std::uint8_t>((paletteValue >> 8) & 0x3F),
                    static_cast<std::uint8_t>((paletteValue >> 16) & 0x3F)};
  Rgb6& entry = palette_[static_cast<std::size_t>(attribute)];
  if (entry == colour) return;  // the same value again shows nothing new
  entry = colour;
  Touch();
}

std::uint8_t Display::PixelAt(int x, int y) const {
  if (isTextMode() || x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  return pixels_[static_cast<std::size_t>(y) * width_ + x];
}

TextCell Display::CellAt(int row, int column) const {
  if (!isTextMode() || row < 1 || row > rows_ || column < 1 || column > columns_) return TextCell{};
  return cells_[static_cast<std::size_t>(row - 1) * columns_ + (column - 1)];
}

std::optional<TextCell> Display::TextAt(int row, int column) const {
  if (row < 1 || row > rows_ || column < 1 || column > columns_) return std::nullopt;
  if (isTextMode()) return CellAt(row, column);
  const WrittenText& text =
      writtenText_[static_cast<std::size_t>(row - 1) * columns_ + (column - 1)];
  if (!text.written) return std::nullopt;
  // The cell must still be the opaque glyph: ink where the font has it,
  // attribute 0 everywhere else.
  const std::uint8_t* glyph = GlyphRows(cellHeight_, text.character);
  const std::uint8_t* line = &pixels_[static_cast<std::size_t>(row - 1) * cellHeight_ * width_ +
                                      static_cast<std::size_t>(column - 1) * kGlyphWidthPx];
  for (int y = 0; y < cellHeight_; ++y, line += width_) {
    std::uint8_t expected[kGlyphWidthPx];
    PaintGlyphRow(expected, glyph[y], Spread(text.foreground), 0);
    if (std::memcmp(line, expected, kGlyphWidthPx) != 0) return std::nullopt;
  }
  return TextCell{text.character, text.foreground, 0};
}

void Display::Render(Frame& frame) const {
  const std::size_t largest = static_cast<std::size_t>(kMaxWidth) * kMaxHeight;
  if (frame.pixels.capacity() < largest) frame.pixels.reserve(largest);
  frame.mode = mode_;
  frame.palette = palette_;
  if (!isTextMode()) {
    frame.width = width_;
    frame.height = height_;
    frame.pixels.assign(pixels_.begin(), pixels_.end());
    return;
  }
  // Text mode: each cell in the 8 x 16 font, the glyph in the foreground
  // (blink not shown), the rest in the background of the eight dark colours.
  frame.width = columns_ * kGlyphWidthPx;
  frame.height = rows_ * kTallCellHeightPx;
  frame.pixels.resize(static_cast<std::size_t>(frame.width) * frame.height);
  // Locals, since every byte written could otherwise alias the frame's fields.
  const std::size_t stride = static_cast<std::size_t>(frame.width);
  std::uint8_t* const picture = frame.pixels.data();
  const TextCell* cell = cells_.data();
  for (int row = 0; row < rows_; ++row) {
    std::uint8_t* const band = picture + static_cast<std::size_t>(row) * kTallCellHeightPx * stride;
    for (int column = 0; column < columns_; ++column, ++cell) {
      const std::uint8_t* glyph = GlyphRows(kTallCellHeightPx, cell->character);
      const std::uint64_t ink = Spread(static_cast<std::uint8_t>(cell->foreground & 15));
      const std::uint64_t paper = Spread(static_cast<std::uint8_t>(cell->background & 7));
      std::uint8_t* line = band + static_cast<std::size_t>(column) * kGlyphWidthPx;
      for (int y = 0; y < kTallCellHeightPx; ++y, line += stride) {
        PaintGlyphRow(line, glyph[y], ink, paper);
      }
    }
  }
}

}  // namespace prismatollo
