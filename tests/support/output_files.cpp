/*
 * Turns output files into plain values that tests can compare. ReadIndexedPng opens the file and
 * holds the C++ objects, while ReadRaw drives libpng in a frame of its own, because libpng reports
 * errors by longjmp. ReadWav loads the whole file with ReadFileBytes and picks the header fields
 * out with Le; it returns the tags and the format as found and leaves judging them to the test.
 */
#include "support/output_files.h"

#include <png.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace prismatollo::test {

namespace {

// A fixed array, so the message can be stored just before the jump without allocating; it outlives
// the jump because the caller owns it.
struct ReadFailure {
  char message[200] = {};
};

extern "C" void OnReadError(png_structp png, png_const_charp message) {
  auto* failure = static_cast<ReadFailure*>(png_get_error_ptr(png));
  std::snprintf(failure->message, sizeof failure->message, "%s", message);
  // libpng requires that an error handler not return; the jump lands at the setjmp in ReadRaw,
  // which then yields 1.
  png_longjmp(png, 1);
}

// Replaces libpng's default, which prints warnings to standard error.
extern "C" void OnReadWarning(png_structp, png_const_charp) {}

// Plain data only in this frame, as libpng leaves it by longjmp.
bool ReadRaw(std::FILE* file, PngPicture* picture, ReadFailure* failure) {
  png_structp png =
      png_create_read_struct(PNG_LIBPNG_VER_STRING, failure, OnReadError, OnReadWarning);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return false;
  }
  // Entered a second time when OnReadError jumps. `png` and `info` were set before setjmp and not
  // changed since, so their values still hold here.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_init_io(png, file);
  // No transformation: indices and bit depth arrive as the file stores them, so the caller can
  // check them.
  png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  picture->width = static_cast<int>(png_get_image_width(png, info));
  picture->height = static_cast<int>(png_get_image_height(png, info));
  picture->bitDepth = png_get_bit_depth(png, info);
  picture->colorType = png_get_color_type(png, info);
  png_colorp entries = nullptr;
  int count = 0;
  if (png_get_PLTE(png, info, &entries, &count) != 0) {
    picture->palette.resize(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
      picture->palette[i] = Rgb8{entries[i].red, entries[i].green, entries[i].blue};
    }
  }
  png_bytepp rows = png_get_rows(png, info);
  const std::size_t rowBytes = png_get_rowbytes(png, info);
  // One byte per pixel holds only for 8-bit indexed pictures; ReadIndexedPng rejects the others
  // afterwards.
  picture->pixels.resize(rowBytes * picture->height);
  for (int y = 0; y < picture->height; ++y) {
    std::memcpy(picture->pixels.data() + rowBytes * y, rows[y], rowBytes);
  }
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

// Reads `count` little-endian bytes from the last to the first: 44 AC gives AC, then AC44, which
// is 44100. The caller must make sure that the bytes exist.
std::uint32_t Le(const std::string& bytes, std::size_t at, int count) {
  std::uint32_t value = 0;
  for (int i = count - 1; i >= 0; --i) {
    value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  }
  return value;
}

}  // namespace

std::optional<PngPicture> ReadIndexedPng(const std::string& path, std::string* error) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    if (error) *error = "cannot open " + path;
    return std::nullopt;
  }
  PngPicture picture;
  ReadFailure failure;
  const bool ok = ReadRaw(file, &picture, &failure);
  std::fclose(file);
  if (!ok) {
    if (error) *error = path + ": " + failure.message;
    return std::nullopt;
  }
  if (picture.bitDepth != 8 || picture.colorType != PNG_COLOR_TYPE_PALETTE) {
    if (error) *error = path + ": not an 8-bit indexed picture";
    return std::nullopt;
  }
  return picture;
}

std::string ReadFileBytes(const std::string& path) {
  // Copied buffer by buffer: tests read growing traces again and again while
  // they wait, and a character at a time that cost seconds of CPU a test
  // under the sanitizers.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  // A final line end adds no empty line: "a\nb\n" gives two lines, while an empty line in the
  // middle is kept.
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

std::optional<WavRecording> ReadWav(const std::string& path) {
  constexpr std::size_t kHeaderBytes = 44;
  const std::string bytes = ReadFileBytes(path);
  // Covers all the fixed offsets below, the last of which ends at byte 44.
  if (bytes.size() < kHeaderBytes) return std::nullopt;
  WavRecording wav;
  wav.riff = bytes.substr(0, 4);
  wav.riffSize = Le(bytes, 4, 4);
  wav.wave = bytes.substr(8, 4);
  wav.fmt = bytes.substr(12, 4);
  wav.fmtSize = Le(bytes, 16, 4);
  wav.format = static_cast<int>(Le(bytes, 20, 2));
  wav.channels = static_cast<int>(Le(bytes, 22, 2));
  wav.sampleRateHz = Le(bytes, 24, 4);
  wav.byteRate = Le(bytes, 28, 4);
  wav.blockAlign = static_cast<int>(Le(bytes, 32, 2));
  wav.bitsPerSample = static_cast<int>(Le(bytes, 34, 2));
  wav.data = bytes.substr(36, 4);
  wav.dataSize = Le(bytes, 40, 4);
  // Bytes beyond the stated data are tolerated; only a file that is too short is refused.
  if (bytes.size() < kHeaderBytes + wav.dataSize) return std::nullopt;
  // Two bytes make a sample whatever the header says of its width, and channels stay interleaved.
  wav.samples.resize(wav.dataSize / 2);
  for (std::size_t i = 0; i < wav.samples.size(); ++i) {
    // The cast restores the sign: FFFF becomes -1.
    wav.samples[i] = static_cast<std::int16_t>(Le(bytes, kHeaderBytes + 2 * i, 2));
  }
  return wav;
}

}  // namespace prismatollo::test
