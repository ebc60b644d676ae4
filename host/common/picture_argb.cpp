/*
 * Builds a colour table from the palette, then copies a frame through it row by row; after a
 * palette change the table has to be rebuilt before the next frame is converted.
 */
#include "host/common/picture_argb.h"

#include <cstddef>

namespace prismatollo {

void PaletteToArgb(const Palette& palette, ArgbPalette& argb) {
  for (std::size_t i = 0; i < palette.size(); ++i) {
    const Rgb6& c = palette[i];
    argb[i] = 0xFF000000u | (std::uint32_t{DacLevelTo8Bit(c.red)} << 16) |
              (std::uint32_t{DacLevelTo8Bit(c.green)} << 8) | std::uint32_t{DacLevelTo8Bit(c.blue)};
  }
}

void ConvertFrameToArgb(const Frame& frame, const ArgbPalette& argb, std::span<std::uint32_t> out,
                        int pitchPixels) {
  const std::size_t width = static_cast<std::size_t>(frame.width);
  const std::size_t height = static_cast<std::size_t>(frame.height);
  const std::size_t pitch = static_cast<std::size_t>(pitchPixels);
  if (width == 0 || height == 0 || pitch < width) return;
  // The last row needs only its width, not a full pitch: 640 x 480 at pitch 700 takes 700 * 479 +
  // 640 = 335940 values. Too short a buffer leaves `out` untouched.
  if (frame.pixels.size() < width * height || out.size() < pitch * (height - 1) + width) return;
  const std::uint8_t* source = frame.pixels.data();
  std::uint32_t* target = out.data();
  for (std::size_t y = 0; y < height; ++y) {
    const std::uint8_t* row = source + y * width;
    std::uint32_t* line = target + y * pitch;
    for (std::size_t x = 0; x < width; ++x) line[x] = argb[row[x]];
  }
}

}  // namespace prismatollo
