// The picture on an X server's screen, for tests of terminals drawn there.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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

}  // namespace prismatollo::test
