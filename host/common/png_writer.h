// Screenshots: a Frame as an 8-bit indexed PNG.
#pragma once

#include <cstdint>
#include <string>

#include "platform/display.h"

namespace prismatollo {

// A 6-bit DAC level as the 8-bit level a VGA monitor shows: 0 -> 0, 63 -> 255.
constexpr std::uint8_t DacLevelTo8Bit(std::uint8_t level) {
  return static_cast<std::uint8_t>((level * 255 + 31) / 63);
}

// Writes `frame` to `path`: its pixels are the attributes, its 256-entry
// palette the frame's palette. Returns false and sets `error` to a
// one-line reason when the file cannot be written.
bool WriteIndexedPng(const std::string& path, const Frame& frame, std::string& error);

}  // namespace prismatollo
