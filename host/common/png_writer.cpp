/*
 * Writes a frame as a palette PNG through libpng. WriteIndexedPng checks the frame, prepares the
 * palette and row pointers, and opens the output; EncodePng then makes the libpng calls, and the
 * output is committed only if they succeed. A libpng error travels through OnPngError, which
 * stores the message in a PngFailure owned by WriteIndexedPng and jumps back into EncodePng.
 */
#include "host/common/png_writer.h"

#include <png.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "host/common/output_file.h"

namespace prismatollo {

namespace {

constexpr int kPngBitDepth = 8;
constexpr int kPaletteEntries = 256;
constexpr std::uint8_t kDacLevelMask = 0x3F;

struct PngFailure {
  std::array<char, 200> message{};
};

// libpng requires that an error handler never returns, so this one keeps the message and jumps to
// the setjmp in EncodePng.
extern "C" void OnPngError(png_structp png, png_const_charp message) {
  auto* failure = static_cast<PngFailure*>(png_get_error_ptr(png));
  std::snprintf(failure->message.data(), failure->message.size(), "%s", message);
  png_longjmp(png, 1);
}

// Passed in place of a null handler, with which libpng would print its warnings on standard error.
extern "C" void OnPngWarning(png_structp, png_const_charp) {}

// libpng reports errors by longjmp; only plain data lives in this frame, so
// jumping out of it skips no destructor.
bool EncodePng(std::FILE* file, const Frame& frame, const png_color* palette, png_bytepp rows,
               PngFailure* failure) {
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, failure, OnPngError, OnPngWarning);
  if (png == nullptr) {
    std::snprintf(failure->message.data(), failure->message.size(), "out of memory");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    std::snprintf(failure->message.data(), failure->message.size(), "out of memory");
    return false;
  }
  // Gives 0 when first reached and 1 after a jump from OnPngError. It must come before the writing
  // calls below; `png` and `info` do not change in between, so both are still valid to destroy
  // here.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(frame.width),
               static_cast<png_uint_32>(frame.height), kPngBitDepth, PNG_COLOR_TYPE_PALETTE,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_PLTE(png, info, palette, kPaletteEntries);
  // Row filters only cost time on indexed pictures.
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  // Writes the header and palette set above, so those calls have to come first, and the image data
  // after it.
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool WriteIndexedPng(const std::string& path, const Frame& frame, std::string& error) {
  const std::string where = "cannot write " + path + ": ";
  // The sides are checked first, so the product is taken of positive numbers only; 320 x 200 needs
  // at least 64000 pixels.
  if (frame.width <= 0 || frame.height <= 0 ||
      frame.pixels.size() < static_cast<std::size_t>(frame.width) * frame.height) {
    error = where + "the picture is empty";
    return false;
  }

  std::array<png_color, kPaletteEntries> palette{};
  for (int i = 0; i < kPaletteEntries; ++i) {
    const Rgb6& level = frame.palette[i];
    palette[i].red = DacLevelTo8Bit(level.red & kDacLevelMask);
    palette[i].green = DacLevelTo8Bit(level.green & kDacLevelMask);
    palette[i].blue = DacLevelTo8Bit(level.blue & kDacLevelMask);
  }
  // The rows point into the frame's own pixels without a copy: at width 320, row 2 starts at pixel
  // 640.
  std::vector<png_bytep> rows(static_cast<std::size_t>(frame.height));
  for (int y = 0; y < frame.height; ++y) {
    // libpng only reads the rows it is given to write.
    rows[y] =
        const_cast<png_bytep>(frame.pixels.data() + static_cast<std::size_t>(y) * frame.width);
  }

  OutputFile out;
  if (!out.Open(path, error)) return false;
  PngFailure failure;
  if (!EncodePng(out.file(), frame, palette.data(), rows.data(), &failure)) {
    error = where + failure.message.data();
    return false;  // the unfinished file goes with `out`
  }
  return out.Commit(error);
}

}  // namespace prismatollo
