// The picture on an X server's screen, for tests of terminals drawn there,
// and how it compares with the screen the terminal host sends.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/terminal/terminal_layout.h"
#include "host/terminal/terminal_screen.h"
#include "platform/display.h"

namespace prismatollo::test {

struct ScreenPixels {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> rgb;  // 0xRRGGBB, row by row
  std::uint32_t At(int x, int y) const { return rgb[static_cast<std::size_t>(y * width + x)]; }
};

// The root window of `display` (":N"); false when the server cannot be
// reached.
bool TakeScreenshot(const std::string& display, ScreenPixels& pixels);

// The challenge as the display draws it, found in row `y` of the
// screenshot: background, the disc, background again; the disc's width,
// or none. The terminal may scale the picture smoothly and its sixel
// palette round a little: near colours count as one.
std::optional<int> ChallengeDiscWidth(const ScreenPixels& shot, int y);

// PRISMATOLLO_KEEP_SHOT=FILE keeps `shot` as a PPM to look at.
void KeepScreenshot(const ScreenPixels& shot);

// The level (0 to 63) whose 8-bit colour is nearest `value`.
int NearestLevel(int value);

// A screen as the terminal host sends it through sixels to a terminal of
// `size`: the display's picture, the cells written over it as text, and
// where the picture stands.
struct SixelScreen {
  Frame frame;
  std::vector<TerminalCell> cells;  // size.columns * size.rows; text where length > 0
  PictureLayout layout;
  TerminalSize size;
};
SixelScreen ExpectedSixelScreen(const Display& display, TerminalSize size);

// `shot` of a terminal whose text area begins at the screen's top left,
// against `expected`: the pixels of the picture's cells (not those written
// as text) not in the palette levels of the picture's pixel there, and of
// every cell the picture covers, the pixels in `ownBackground`, the
// terminal's own background, which the picture should have covered.
struct PictureCheck {
  long differing = 0;
  long uncovered = 0;
  bool operator==(const PictureCheck&) const = default;
};
PictureCheck CheckPicture(const ScreenPixels& shot, const SixelScreen& expected,
                          std::uint32_t ownBackground);

}  // namespace prismatollo::test
