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
constexpr std::size_t kFillStackReserve = 4 * 2048;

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

void Require(bool condition) {
  if (!condition) RaiseFatal(ErrorCode::IllegalFunctionCall);
}

const std::uint8_t* GlyphRows(int cellHeightPx, std::uint8_t character) {
  return cellHeightPx == kTallCellHeightPx ? &vga::kFont8x16[character * kTallCellHeightPx]
                                           : &vga::kFont8x8[character * kShortCellHeightPx];
}

// Nearest whole number to rise * step / run, halves upwards, without
// overflow for any pair of int coordinates (all three are below 2^32).
std::uint64_t RoundedRatio(std::uint64_t rise, std::uint64_t step, std::uint64_t run) {
  const std::uint64_t product = rise * step;
  const std::uint64_t quotient = product / run;
  const std::uint64_t remainder = product % run;
  return quotient + (2 * remainder >= run ? 1 : 0);
}

std::uint64_t IntegerSquareRoot(std::uint64_t n) {
  constexpr std::uint64_t kLargestRoot = 0xFFFFFFFFu;
  std::uint64_t root = static_cast<std::uint64_t>(std::sqrt(static_cast<double>(n)));
  root = std::min(root, kLargestRoot);
  while (root * root > n) --root;
  while (root < kLargestRoot && (root + 1) * (root + 1) <= n) ++root;
  return root;
}

// The midpoint circle algorithm keeps y while the midpoint (x, y - 1/2)
// lies inside the circle and steps down otherwise; so at column x of the
// first octant y is the largest whole number with (2y - 1)^2 < 4(r^2 - x^2).
// Written this way it can start at any column, which lets a huge circle be
// drawn only where it crosses the screen.
// Gives -1 where the circle has no such row (x >= r).
std::int64_t OctantRow(std::uint64_t radius, std::uint64_t x) {
  if (x >= radius) return -1;
  const std::uint64_t bound = 4 * (radius * radius - x * x);
  return static_cast<std::int64_t>((IntegerSquareRoot(bound - 1) + 1) / 2);
}

struct Interval {
  std::int64_t first = 0;
  std::int64_t last = -1;
};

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
  Require(attribute >= 0 && attribute <= maxAttribute());
}

void Display::CheckDrawing(int attribute) const {
  Require(!isTextMode());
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
    cells_.assign(static_cast<std::size_t>(columns_) * rows_, TextCell{' ', 7, 0});
  } else {
    cells_.clear();
    pixels_.assign(static_cast<std::size_t>(width_) * height_, 0);
  }
  Touch();
}

void Display::SetScreenMode(ScreenMode mode) {
  Require(IsKnownMode(mode));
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
    std::fill(pixels_.begin(), pixels_.end(), 0);
  }
  cursorRow_ = 1;
  cursorColumn_ = 1;
  Touch();
}

void Display::SetColour(int foreground) {
  Require(foreground >= 0 && foreground <= maxForeground());
  foreground_ = foreground;
}

void Display::SetColour(int foreground, int background) {
  Require(isTextMode());
  Require(foreground >= 0 && foreground <= maxForeground());
  Require(background >= 0 && background <= kTextModeMaxBackground);
  foreground_ = foreground;
  background_ = background;
}

void Display::LocateCursor(int row, int column) {
  Require(row >= 1 && row <= rows_ && column >= 1 && column <= columns_);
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
    std::fill(pixels_.end() - band, pixels_.end(), 0);
  }
  Touch();
}

void Display::PutPixel(std::int64_t x, std::int64_t y, std::uint8_t attribute) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  pixels_[static_cast<std::size_t>(y) * width_ + static_cast<std::size_t>(x)] = attribute;
}

void Display::HorizontalSpan(int x1, int x2, int y, std::uint8_t attribute) {
  if (y < 0 || y >= height_) return;
  const int first = std::max(x1, 0);
  const int last = std::min(x2, width_ - 1);
  if (first > last) return;
  std::uint8_t* line = &pixels_[static_cast<std::size_t>(y) * width_];
  std::fill(line + first, line + last + 1, attribute);
}

void Display::VerticalSpan(int x, int y1, int y2, std::uint8_t attribute) {
  if (x < 0 || x >= width_) return;
  const int first = std::max(y1, 0);
  const int last = std::min(y2, height_ - 1);
  for (int y = first; y <= last; ++y) pixels_[static_cast<std::size_t>(y) * width_ + x] = attribute;
}

void Display::DrawLine(Point from, Point to, int attribute) {
  CheckDrawing(attribute);
  const auto ink = static_cast<std::uint8_t>(attribute);
  std::int64_t dx = std::int64_t{to.x} - from.x;
  std::int64_t dy = std::int64_t{to.y} - from.y;
  // Bresenham: one pixel per step along the longer axis, the other axis
  // rounded to the nearest pixel. Drawn from the lower end of the longer
  // axis, so that a line and its reverse are the same pixels. Only the
  // steps inside the screen are visited.
  const bool alongX = std::abs(dx) >= std::abs(dy);
  if ((alongX && dx < 0) || (!alongX && dy < 0)) {
    std::swap(from, to);
    dx = -dx;
    dy = -dy;
  }
  const std::int64_t run = alongX ? dx : dy;
  const std::int64_t rise = alongX ? dy : dx;
  const std::int64_t start = alongX ? from.x : from.y;
  const std::int64_t side = alongX ? from.y : from.x;
  const std::int64_t extent = alongX ? width_ : height_;
  const std::int64_t direction = rise < 0 ? -1 : 1;
  const auto riseSize = static_cast<std::uint64_t>(rise < 0 ? -rise : rise);
  const std::int64_t firstStep = std::max<std::int64_t>(0, -start);
  const std::int64_t lastStep = std::min<std::int64_t>(run, extent - 1 - start);
  for (std::int64_t step = firstStep; step <= lastStep; ++step) {
    const std::int64_t offset =
        run == 0
            ? 0
            : static_cast<std::int64_t>(RoundedRatio(riseSize, static_cast<std::uint64_t>(step),
                                                     static_cast<std::uint64_t>(run)));
    const std::int64_t along = start + step;
    const std::int64_t across = side + direction * offset;
    if (alongX) {
      PutPixel(along, across, ink);
    } else {
      PutPixel(across, along, ink);
    }
  }
  Touch();
}

void Display::DrawBox(Point corner1, Point corner2, int attribute) {
  CheckDrawing(attribute);
  const auto ink = static_cast<std::uint8_t>(attribute);
  const int left = std::min(corner1.x, corner2.x);
  const int right = std::max(corner1.x, corner2.x);
  const int top = std::min(corner1.y, corner2.y);
  const int bottom = std::max(corner1.y, corner2.y);
  HorizontalSpan(left, right, top, ink);
  HorizontalSpan(left, right, bottom, ink);
  VerticalSpan(left, top, bottom, ink);
  VerticalSpan(right, top, bottom, ink);
  Touch();
}

void Display::FillBox(Point corner1, Point corner2, int attribute) {
  CheckDrawing(attribute);
  const auto ink = static_cast<std::uint8_t>(attribute);
  const int left = std::min(corner1.x, corner2.x);
  const int right = std::max(corner1.x, corner2.x);
  const int top = std::max(std::min(corner1.y, corner2.y), 0);
  const int bottom = std::min(std::max(corner1.y, corner2.y), height_ - 1);
  for (int y = top; y <= bottom; ++y) HorizontalSpan(left, right, y, ink);
  Touch();
}

void Display::DrawCircle(Point centre, int radius, int attribute) {
  CheckDrawing(attribute);
  Require(radius >= 0);
  const auto ink = static_cast<std::uint8_t>(attribute);
  const std::int64_t cx = centre.x;
  const std::int64_t cy = centre.y;
  const auto r = static_cast<std::uint64_t>(radius);

  // The first octant runs from x = 0 while x <= y; the other seven are its
  // mirror images.
  std::int64_t lastX = static_cast<std::int64_t>(static_cast<double>(radius) * 0.7071067811865476);
  while (lastX + 1 <= OctantRow(r, static_cast<std::uint64_t>(lastX + 1))) ++lastX;
  while (lastX > 0 && lastX > OctantRow(r, static_cast<std::uint64_t>(lastX))) --lastX;

  // Each mirror image puts x on the screen's x or y axis, so only columns
  // x that land on the screen in one of the four ways can show anything.
  const std::int64_t width = width_;
  const std::int64_t height = height_;
  std::array<Interval, 4> visible{{{-cx, width - 1 - cx},
                                   {cx - (width - 1), cx},
                                   {-cy, height - 1 - cy},
                                   {cy - (height - 1), cy}}};
  for (Interval& interval : visible) {
    interval.first = std::max<std::int64_t>(interval.first, 0);
    interval.last = std::min(interval.last, lastX);
  }
  std::sort(visible.begin(), visible.end(),
            [](const Interval& a, const Interval& b) { return a.first < b.first; });

  std::int64_t next = 0;  // columns below this are done
  for (const Interval& interval : visible) {
    for (std::int64_t x = std::max(interval.first, next); x <= interval.last; ++x) {
      const std::int64_t y = radius == 0 ? 0 : OctantRow(r, static_cast<std::uint64_t>(x));
      PutPixel(cx + x, cy + y, ink);
      PutPixel(cx - x, cy + y, ink);
      PutPixel(cx + x, cy - y, ink);
      PutPixel(cx - x, cy - y, ink);
      PutPixel(cx + y, cy + x, ink);
      PutPixel(cx - y, cy + x, ink);
      PutPixel(cx + y, cy - x, ink);
      PutPixel(cx - y, cy - x, ink);
    }
    next = std::max(next, interval.last + 1);
  }
  Touch();
}

void Display::FloodFill(Point start, int attribute) {
  CheckDrawing(attribute);
  Require(start.x >= 0 && start.x < width_ && start.y >= 0 && start.y < height_);
  const auto ink = static_cast<std::uint8_t>(attribute);
  const int width = width_;
  const int height = height_;
  std::uint8_t* pixels = pixels_.data();
  if (pixels[static_cast<std::size_t>(start.y) * width + start.x] == ink) return;

  // The fill attribute is the border: every pixel not yet in it belongs to
  // the region. Span fill over an explicit stack of (x1, x2, y, dy): the
  // span x1..x2 of row y - dy was filled, row y is to be looked at.
  const auto inside = [&](int x, int y) {
    return x >= 0 && x < width && y >= 0 && y < height &&
           pixels[static_cast<std::size_t>(y) * width + x] != ink;
  };
  std::vector<int>& stack = fillStack_;
  stack.clear();
  const auto push = [&stack](int x1, int x2, int y, int dy) {
    stack.push_back(x1);
    stack.push_back(x2);
    stack.push_back(y);
    stack.push_back(dy);
  };
  push(start.x, start.x, start.y, 1);
  push(start.x, start.x, start.y - 1, -1);
  while (!stack.empty()) {
    const int dy = stack.back();
    stack.pop_back();
    const int y = stack.back();
    stack.pop_back();
    const int x2 = stack.back();
    stack.pop_back();
    int x1 = stack.back();
    stack.pop_back();
    if (y < 0 || y >= height) continue;
    std::uint8_t* line = pixels + static_cast<std::size_t>(y) * width;

    int x = x1;
    if (line[x] != ink) {
      while (x > 0 && line[x - 1] != ink) line[--x] = ink;
      if (x < x1) push(x, x1 - 1, y - dy, -dy);  // leaked round the left end
    }
    while (x1 <= x2) {
      // Fill the run from x1 up to the next border pixel.
      if (line[x1] != ink) {
        const void* border = std::memchr(line + x1, ink, static_cast<std::size_t>(width - x1));
        const int end = border != nullptr
                            ? static_cast<int>(static_cast<const std::uint8_t*>(border) - line)
                            : width;
        std::memset(line + x1, ink, static_cast<std::size_t>(end - x1));
        x1 = end;
      }
      if (x1 > x) push(x, x1 - 1, y + dy, dy);
      if (x1 - 1 > x2) push(x2 + 1, x1 - 1, y - dy, -dy);  // leaked round the right end
      ++x1;
      while (x1 < x2 && !inside(x1, y)) ++x1;
      x = x1;
    }
  }
  Touch();
}

void Display::SetPaletteEntry(int attribute, std::int64_t paletteValue) {
  CheckAttribute(attribute);
  Require(paletteValue >= 0 && (paletteValue & ~kPaletteValueMask) == 0);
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
