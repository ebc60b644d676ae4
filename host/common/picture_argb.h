// Turning the display's indexed picture into window or page pixels: the
// 6-bit DAC levels become 8-bit ARGB once per frame, then one lookup per
// pixel.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "platform/display.h"

namespace prismatollo {

using ArgbPalette = std::array<std::uint32_t, 256>;

// The 256 DAC registers as opaque 0xAARRGGBB values.
void PaletteToArgb(const Palette& palette, ArgbPalette& argb);

// Writes frame.width x frame.height pixels into `out`, whose rows are
// `pitchPixels` apart (at least frame.width). `out` must hold
// pitchPixels * (frame.height - 1) + frame.width values.
void ConvertFrameToArgb(const Frame& frame, const ArgbPalette& argb, std::span<std::uint32_t> out,
                        int pitchPixels);

}  // namespace prismatollo
