// From the display's indexed picture to window pixels: the 6-bit to 8-bit
// levels over their whole range and the per-pixel lookup.
#include "host/common/picture_argb.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/display.h"

namespace prismatollo {
namespace {

// The alpha byte at its full value. Pixels here are 32-bit words with alpha on top, then red,
// green and blue.
constexpr std::uint32_t kOpaque = 0xFF000000u;

// Tests the rounding with an integer formula, then again in floating point, so a slip in the first
// would show in the second.
TEST(DacLevelTo8Bit, RoundsEveryLevelAndKeepsTheEnds) {
  int previous = -1;
  for (int level = 0; level <= 63; ++level) {
    const int expanded = DacLevelTo8Bit(static_cast<std::uint8_t>(level));
    // Adding 31, just under half of 63, makes the division round to nearest: level 32 gives 8191 /
    // 63, which is 130.
    EXPECT_EQ(expanded, (level * 255 + 31) / 63) << level;
    // Neighbouring levels lie about four apart after expansion, so no two may merge. Starting
    // previous at -1 lets level 0 pass.
    EXPECT_GT(expanded, previous) << level;
    EXPECT_LE(std::abs(expanded - level * 255.0 / 63.0), 0.5) << level;
    previous = expanded;
  }
  EXPECT_EQ(DacLevelTo8Bit(0), 0);
  EXPECT_EQ(DacLevelTo8Bit(63), 255);
  EXPECT_EQ(DacLevelTo8Bit(200), 255);  // no DAC level lies above 63
}

TEST(PaletteToArgb, PutsRedGreenAndBlueInPlaceOpaque) {
  Palette palette{};
  palette[1] = {63, 0, 0};
  palette[2] = {0, 63, 0};
  palette[3] = {0, 0, 63};
  // Three different levels expose swapped channels: 1, 32 and 62 become 4, 130 and 251.
  palette[4] = {1, 32, 62};
  ArgbPalette argb{};
  PaletteToArgb(palette, argb);
  // The untouched entry is black but must still be opaque.
  EXPECT_EQ(argb[0], kOpaque);
  EXPECT_EQ(argb[1], 0xFFFF0000u);
  EXPECT_EQ(argb[2], 0xFF00FF00u);
  EXPECT_EQ(argb[3], 0xFF0000FFu);
  EXPECT_EQ(argb[4], kOpaque | (4u << 16) | (130u << 8) | 251u);
}

TEST(ConvertFrameToArgb, LooksUpEachPixelAndLeavesThePitchPaddingAlone) {
  Frame frame;
  frame.width = 3;
  frame.height = 2;
  frame.pixels = {0, 1, 2, 2, 1, 0};
  ArgbPalette argb{};
  argb[0] = 0xFF000000u;
  argb[1] = 0xFF112233u;
  argb[2] = 0xFFFFFFFFu;
  constexpr std::uint32_t kUntouched = 0x12345678u;
  // The pitch counts pixels. The last row needs no padding after it, so two rows of three take 5 +
  // 3 words.
  std::vector<std::uint32_t> out(5 + 3, kUntouched);  // pitch 5
  ConvertFrameToArgb(frame, argb, out, 5);
  const std::vector<std::uint32_t> expected = {0xFF000000u, 0xFF112233u, 0xFFFFFFFFu, kUntouched,
                                               kUntouched,  0xFFFFFFFFu, 0xFF112233u, 0xFF000000u};
  EXPECT_EQ(out, expected);
}

TEST(ConvertFrameToArgb, ShowsARenderedScreenInItsPaletteColours) {
  Display display;
  display.SetScreenMode(ScreenMode::Vga320x200);
  display.FillBox({10, 20}, {19, 29}, 4);       // default red
  // A palette value carries blue in its high part and red in its low part, the reverse of the
  // window's pixel order.
  display.SetPaletteEntry(9, 63 * 65536 + 32);  // blue 63, green 0, red 32
  display.FillBox({100, 100}, {101, 101}, 9);
  Frame frame;
  display.Render(frame);
  ASSERT_EQ(frame.width, 320);
  ASSERT_EQ(frame.height, 200);
  ArgbPalette argb{};
  PaletteToArgb(frame.palette, argb);
  std::vector<std::uint32_t> out(320 * 200);
  ConvertFrameToArgb(frame, argb, out, 320);

  const Rgb6 red = DefaultPalette()[4];
  const std::uint32_t expectedRed = kOpaque | (std::uint32_t{DacLevelTo8Bit(red.red)} << 16) |
                                    (std::uint32_t{DacLevelTo8Bit(red.green)} << 8) |
                                    DacLevelTo8Bit(red.blue);
  // Column 15, row 25 lies inside the first box.
  EXPECT_EQ(out[25 * 320 + 15], expectedRed);
  // Column 101 is the box's far edge, which must be painted too; red 32 expands to 130.
  EXPECT_EQ(out[100 * 320 + 101], kOpaque | (130u << 16) | 255u);
  EXPECT_EQ(out[0], kOpaque);  // attribute 0 is black
}

}  // namespace
}  // namespace prismatollo
