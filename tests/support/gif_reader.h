// Reads back an animated GIF as a player's viewer shows it: frame after
// frame laid over the picture so far.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/display.h"

namespace prismatollo::test {

struct GifFrameRead {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  int delayHundredths = 0;
  int transparent = -1;                // -1: none
  bool localMap = false;               // carries a colour map of its own
  std::vector<std::uint32_t> picture;  // the whole picture after it, 0xRRGGBB
};

struct GifRead {
  int width = 0;
  int height = 0;
  bool globalMap = false;
  std::vector<GifFrameRead> frames;
};

// nullopt when the file is missing or not a readable GIF; `error` says why.
std::optional<GifRead> ReadGif(const std::string& path, std::string* error = nullptr);

// How Prismatollo's GIF shows `frame`: the whole GIF picture, 0xRRGGBB.
std::vector<std::uint32_t> GifPictureOf(const Frame& frame);

}  // namespace prismatollo::test
