// The icon as the icon theme and the window show it: the disc in the
// middle, the background around it, the three level bars below.
#include "host/common/icon.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>

#include "platform/display.h"

namespace prismatollo {
namespace {

using Rgb8Ints = std::array<int, 3>;

Rgb8Ints PixelOf(const std::vector<std::uint8_t>& rgba, int size, double x, double y) {
  const int column = static_cast<int>(x * size);
  const int row = static_cast<int>(y * size);
  const std::size_t at = (static_cast<std::size_t>(row) * size + column) * 4;
  return {rgba[at], rgba[at + 1], rgba[at + 2]};
}

Rgb8Ints From6Bit(int red, int green, int blue) {
  return {DacLevelTo8Bit(static_cast<std::uint8_t>(red)),
          DacLevelTo8Bit(static_cast<std::uint8_t>(green)),
          DacLevelTo8Bit(static_cast<std::uint8_t>(blue))};
}

TEST(Icon, EverySizeIsAnOpaqueSquare) {
  for (int size : kIconSizes) {
    SCOPED_TRACE(size);
    const auto rgba = DrawIcon(size);
    ASSERT_EQ(rgba.size(), static_cast<std::size_t>(size) * size * 4);
    for (std::size_t i = 3; i < rgba.size(); i += 4) ASSERT_EQ(rgba[i], 255) << "pixel " << i / 4;
  }
}

TEST(Icon, ShowsTheDiscOnTheBackgroundAboveTheThreeBars) {
  const Rgb8Ints background = From6Bit(12, 22, 44);
  const Rgb8Ints disc = From6Bit(60, 42, 12);
  // Where each part stands, as a fraction of the side, and its colour.
  struct Spot {
    const char* what;
    double x;
    double y;
    Rgb8Ints colour;
  };
  const Spot spots[] = {
      {"top left", 0.02, 0.02, background},
      {"top right", 0.97, 0.02, background},
      {"disc", 0.5, 0.41, disc},
      {"blue bar", 0.24, 0.95, From6Bit(0, 0, 63)},
      {"red bar", 0.5, 0.95, From6Bit(63, 0, 0)},
      {"green bar", 0.76, 0.95, From6Bit(0, 63, 0)},
      {"between the bars", 0.37, 0.9, background},
  };
  for (int size : {32, 64, 128, 256}) {
    const auto rgba = DrawIcon(size);
    for (const Spot& spot : spots) {
      SCOPED_TRACE(std::to_string(size) + " " + spot.what);
      const Rgb8Ints got = PixelOf(rgba, size, spot.x, spot.y);
      for (int channel = 0; channel < 3; ++channel) EXPECT_EQ(got[channel], spot.colour[channel]);
    }
  }
}

TEST(Icon, SmallSizesAverageThePictureRatherThanDropLines) {
  // At 16 pixels a bar's white frame blends into its neighbours instead of
  // vanishing: some pixel of the bottom rows is lighter than every colour
  // of the picture's bars and background alone would make it.
  const auto rgba = DrawIcon(16);
  bool blended = false;
  for (int x = 0; x < 16; ++x) {
    const Rgb8Ints pixel = PixelOf(rgba, 16, (x + 0.5) / 16, 13.5 / 16);
    if (pixel[0] > 20 && pixel[1] > 20 && pixel[2] > 20 && pixel != From6Bit(12, 22, 44))
      blended = true;
  }
  EXPECT_TRUE(blended);
}

}  // namespace
}  // namespace prismatollo
