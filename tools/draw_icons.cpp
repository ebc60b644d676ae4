// Runs at build time: draws the game's icon with the game's own display code
// and writes it as PNG files in the layout of the hicolor icon theme,
//   DIR/16x16/apps/prismatollo.png ... DIR/256x256/apps/prismatollo.png
#include <png.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "host/common/icon.h"

namespace {

bool WriteRgbaPng(const std::string& path, int size, const std::vector<std::uint8_t>& rgba) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(size);
  image.height = static_cast<png_uint_32>(size);
  image.format = PNG_FORMAT_RGBA;
  const bool written = png_image_write_to_stdio(&image, file, 0, rgba.data(), 0, nullptr) != 0;
  const bool closed = std::fclose(file) == 0;
  return written && closed;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: draw_icons DIR\n");
    return 2;
  }
  namespace fs = std::filesystem;
  for (int size : prismatollo::kIconSizes) {
    const std::string side = std::to_string(size);
    const fs::path folder = fs::path(argv[1]) / (side + "x" + side) / "apps";
    std::error_code error;
    fs::create_directories(folder, error);
    const std::string path = (folder / "prismatollo.png").string();
    if (error || !WriteRgbaPng(path, size, prismatollo::DrawIcon(size))) {
      std::fprintf(stderr, "draw_icons: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
