// The VGA display of the virtual PC: screen modes 12, 13, 2 and 0, the
// palette, text in the BIOS fonts, and the drawing operations.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace prismatollo {

// One DAC register: 6-bit levels.
struct Rgb6 {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  bool operator==(const Rgb6&) const = default;
};
using Palette = std::array<Rgb6, 256>;

// The value SetPaletteEntry takes: blue * 65536 + green * 256 + red.
constexpr std::int64_t PaletteValue(int red, int green, int blue) {
  return std::int64_t{blue} * 65536 + std::int64_t{green} * 256 + red;
}

// A 6-bit DAC level as the 8-bit level a VGA monitor shows, rounded:
// 0 -> 0, 63 -> 255. No DAC level lies above 63.
constexpr std::uint8_t DacLevelTo8Bit(std::uint8_t level) {
  const unsigned clamped = level > 63 ? 63u : level;
  return static_cast<std::uint8_t>((clamped * 255u + 31u) / 63u);
}

// The screen modes, by the numbers a PC's BIOS gives them. Any other
// number is no mode: setting it raises fatal error 5.
enum class ScreenMode {
  Text = 0,         // 80 (or 40) x 25 cells, 16 colours
  Mono640x200 = 2,  // 640 x 200, two colours, 80 x 25 cells of 8 x 8
  Vga640x480 = 12,  // 640 x 480, 16 colours, 80 x 30 cells of 8 x 16
  Vga320x200 = 13,  // 320 x 200, 256 colours, 40 x 25 cells of 8 x 8
};

struct Point {
  int x = 0;
  int y = 0;
};

// A cell of text mode 0: code page 437 character, foreground 0-31 (16-31
// blink), background 0-15 (shown modulo 8).
struct TextCell {
  std::uint8_t character = ' ';
  std::uint8_t foreground = 7;
  std::uint8_t background = 0;
  bool operator==(const TextCell&) const = default;
};

constexpr int kMaxWidth = 640;
constexpr int kMaxHeight = 480;

// An indexed picture of the screen as it stands, ready to be shown or
// saved. Text mode is drawn with the 8 x 16 font, 8 x 16 pixels a cell.
struct Frame {
  ScreenMode mode = ScreenMode::Text;
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // width * height attributes
  Palette palette{};
};

// Where the cursor goes once PrintText has written its text.
enum class TextEnd {
  SameLine,  // stays after the text, so the next text follows on
  NewLine,   // goes to the start of the next row, scrolling at the bottom
};

class Display {
 public:
  // Starts as DOS leaves the screen: text mode 0, 80 columns, 7 on 0.
  Display();

  // The operations the screens use. Out-of-range values raise fatal
  // error 5, and so does drawing in text mode.
  void SetScreenMode(ScreenMode mode);
  void ClearScreen();
  void SetColour(int foreground);
  void SetColour(int foreground, int background);
  void LocateCursor(int row, int column);
  void PrintText(std::string_view text, TextEnd end);
  void PrintNumber(long value);
  void PrintSpaces(int count);
  void DrawLine(Point from, Point to, int attribute);
  void DrawBox(Point corner1, Point corner2, int attribute);
  void FillBox(Point corner1, Point corner2, int attribute);
  void DrawCircle(Point centre, int radius, int attribute);
  void FloodFill(Point start, int attribute);
  void SetPaletteEntry(int attribute, std::int64_t paletteValue);

  // Read-back, for hosts and tests.
  ScreenMode mode() const { return mode_; }
  bool isTextMode() const { return mode_ == ScreenMode::Text; }
  int width() const { return width_; }    // pixels; 0 in text mode
  int height() const { return height_; }  // pixels; 0 in text mode
  int columns() const { return columns_; }
  int rows() const { return rows_; }
  int cellHeight() const { return cellHeight_; }  // pixel rows of a text cell in graphics modes
  int cursorRow() const { return cursorRow_; }
  int cursorColumn() const { return cursorColumn_; }
  int foreground() const { return foreground_; }
  int background() const { return background_; }
  std::uint8_t PixelAt(int x, int y) const;    // graphics modes
  TextCell CellAt(int row, int column) const;  // text mode, 1-based
  // The text a player reads in the cell at (row, column), 1-based. Text
  // mode: the cell itself. Graphics modes: the character written there
  // last and its foreground (background 0), as long as the cell's pixels
  // still show exactly that character in opaque text; empty where no text
  // was written or drawing has changed the cell since. For hosts that show
  // text as characters of their own.
  std::optional<TextCell> TextAt(int row, int column) const;
  const Palette& palette() const { return palette_; }
  // Bumps on every change that can show; a host presents only then.
  std::uint64_t generation() const { return generation_; }
  // Draws the screen into `frame`; allocates nothing once the frame's
  // pixel buffer has grown to the largest mode.
  void Render(Frame& frame) const;

 private:
  int maxAttribute() const;   // palette entries and drawing attributes
  int maxForeground() const;  // text colours
  void CheckAttribute(int attribute) const;
  void CheckDrawing(int attribute) const;
  void ResetMode(ScreenMode mode, int columns);
  void PutPixel(std::int64_t x, std::int64_t y, std::uint8_t attribute);
  void HorizontalSpan(int x1, int x2, int y, std::uint8_t attribute);
  void VerticalSpan(int x, int y1, int y2, std::uint8_t attribute);
  void WriteCharacter(std::uint8_t character);
  void NewLine();
  void AdvanceRow();
  void ScrollUp();
  void Touch() { ++generation_; }

  // A span x1..x2 of row y - dy that a flood fill has filled: row y is
  // still to be looked at.
  struct FillSpan {
    int x1;
    int x2;
    int y;
    int dy;
  };
  void FillRow(FillSpan span, std::uint8_t ink);

  ScreenMode mode_ = ScreenMode::Text;
  int width_ = 0;
  int height_ = 0;
  int columns_ = 80;
  int rows_ = 25;
  int cellHeight_ = 16;
  int cursorRow_ = 1;
  int cursorColumn_ = 1;
  int foreground_ = 7;
  int background_ = 0;
  std::vector<std::uint8_t> pixels_;  // graphics modes, width * height
  std::vector<TextCell> cells_;       // text mode, columns * rows
  // Graphics modes, columns * rows: the character last written to each
  // cell, with `written` false where none was (read by TextAt only).
  struct WrittenText {
    std::uint8_t character = ' ';
    std::uint8_t foreground = 0;
    bool written = false;
  };
  std::vector<WrittenText> writtenText_;
  Palette palette_{};
  std::uint64_t generation_ = 1;
  std::vector<FillSpan> fillStack_;  // reused by FloodFill
};

// The default palette of the VGA BIOS.
const Palette& DefaultPalette();

}  // namespace prismatollo
