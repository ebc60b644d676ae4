// Fonts and default palette of the VGA BIOS, compiled in at build time
// from Debian's vgabios image.
#pragma once

#include <array>
#include <cstdint>

namespace prismatollo::vga {

// 256 glyphs, one byte a row, top row first, bit 7 the leftmost pixel.
extern const std::array<std::uint8_t, 256 * 8> kFont8x8;
extern const std::array<std::uint8_t, 256 * 16> kFont8x16;

// The default 256-colour DAC palette: red, green, blue, 6 bits each.
extern const std::array<std::uint8_t, 256 * 3> kDefaultPalette;

}  // namespace prismatollo::vga
