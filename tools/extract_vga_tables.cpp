// extract_vga_tables IMAGE OUT.cpp
//
// Runs at build time. Finds the 8 x 8 font, the 8 x 16 font and the default
// 256-colour DAC palette in a VGA BIOS image by their content, checks them,
// and writes a C++ source that defines the tables of platform/vga_tables.h.
// Any failed check prints one line and exits 1, so the build stops there.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <vector>

namespace prismatollo::tools {
namespace {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

constexpr std::size_t kGlyphCount = 256;
constexpr std::size_t kPaletteEntries = 256;
constexpr std::uint8_t kMaxLevel = 63;  // the DAC takes 6-bit levels
constexpr std::size_t kSolidBlock = 0xDB;

// The smiley of code 1, as every IBM-compatible BIOS draws it: the way to
// recognise a font table among the other bytes of the image.
constexpr std::array<std::uint8_t, 8> kSmiley8{0x7e, 0x81, 0xa5, 0x81, 0xbd, 0x99, 0x81, 0x7e};
constexpr std::array<std::uint8_t, 16> kSmiley16{0x00, 0x00, 0x7e, 0x81, 0xa5, 0x81, 0x81, 0xbd,
                                                 0x99, 0x81, 0x81, 0x7e, 0x00, 0x00, 0x00, 0x00};

bool AllEqual(ByteView bytes, std::uint8_t value) {
  return std::all_of(bytes.begin(), bytes.end(), [value](std::uint8_t b) { return b == value; });
}

// A font of 256 glyphs, `height` bytes each: glyph 0 blank, glyph 1 the
// smiley, glyph 0xDB a solid block.
std::optional<ByteView> FindFont(ByteView image, ByteView smiley) {
  const std::size_t height = smiley.size();
  const std::size_t size = kGlyphCount * height;
  if (image.size() < size) return std::nullopt;
  for (std::size_t start = 0; start + size <= image.size(); ++start) {
    ByteView font = image.subspan(start, size);
    if (!std::equal(smiley.begin(), smiley.end(), font.begin() + height)) continue;
    if (!AllEqual(font.subspan(0, height), 0x00)) continue;
    if (!AllEqual(font.subspan(kSolidBlock * height, height), 0xFF)) continue;
    return font;
  }
  return std::nullopt;
}

// The 256-colour palette: every byte a 6-bit level, entry 0 black, entry 15
// white, and entries 16 to 31 a grey ramp rising from 0 to 63. The 16-colour
// tables of the image have no ramp after their 16 entries.
bool IsDefaultPalette(ByteView table) {
  const auto level = [&](std::size_t entry, std::size_t component) {
    return table[entry * 3 + component];
  };
  if (std::any_of(table.begin(), table.end(), [](std::uint8_t b) { return b > kMaxLevel; })) {
    return false;
  }
  if (!AllEqual(table.subspan(0, 3), 0) || !AllEqual(table.subspan(15 * 3, 3), kMaxLevel)) {
    return false;
  }
  constexpr std::size_t kRampFirst = 16;
  constexpr std::size_t kRampLast = 31;
  if (level(kRampFirst, 0) != 0 || level(kRampLast, 0) != kMaxLevel) return false;
  for (std::size_t entry = kRampFirst; entry <= kRampLast; ++entry) {
    if (!AllEqual(table.subspan(entry * 3, 3), level(entry, 0))) return false;
    if (entry > kRampFirst && level(entry, 0) <= level(entry - 1, 0)) return false;
  }
  return true;
}

std::optional<ByteView> FindPalette(ByteView image) {
  const std::size_t size = kPaletteEntries * 3;
  for (std::size_t start = 0; start + size <= image.size(); ++start) {
    ByteView table = image.subspan(start, size);
    if (IsDefaultPalette(table)) return table;
  }
  return std::nullopt;
}

void WriteTable(std::ostream& out, const char* name, ByteView table, std::size_t perLine) {
  out << "const std::array<std::uint8_t, " << table.size() << "> " << name << "{\n";
  char hex[8];
  for (std::size_t i = 0; i < table.size(); ++i) {
    std::snprintf(hex, sizeof hex, "0x%02x,", static_cast<unsigned>(table[i]));
    out << (i % perLine == 0 ? "    " : " ") << hex;
    if (i % perLine == perLine - 1 || i + 1 == table.size()) out << '\n';
  }
  out << "};\n\n";
}

int Fail(const std::string& image, const std::string& what) {
  std::cerr << "extract_vga_tables: " << image << ": " << what << "\n";
  return 1;
}

int Run(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: extract_vga_tables IMAGE OUT.cpp\n";
    return 1;
  }
  const std::string imagePath = argv[1];
  const std::filesystem::path outPath = argv[2];

  std::ifstream in(imagePath, std::ios::binary);
  if (!in) return Fail(imagePath, "cannot be opened");
  const Bytes image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return Fail(imagePath, "cannot be read");

  const auto font8 = FindFont(image, kSmiley8);
  if (!font8) {
    return Fail(imagePath,
                "no 8x8 font found (2048 bytes: glyph 0 blank, glyph 1 the smiley, 0xDB solid)");
  }
  const auto font16 = FindFont(image, kSmiley16);
  if (!font16) {
    return Fail(imagePath,
                "no 8x16 font found (4096 bytes: glyph 0 blank, glyph 1 the smiley, 0xDB solid)");
  }
  const auto palette = FindPalette(image);
  if (!palette) {
    return Fail(imagePath,
                "no default 256-colour palette found (768 levels <= 63: entry 0 black, 15 white, "
                "16-31 a grey ramp 0 to 63)");
  }

  std::ostringstream source;
  source << "// Generated at build time by extract_vga_tables from\n// " << imagePath
         << "\n// (Debian vgabios, LGPL-2.1). Do not edit.\n\n"
         << "#include \"platform/vga_tables.h\"\n\nnamespace prismatollo::vga {\n\n";
  WriteTable(source, "kFont8x8", *font8, 16);
  WriteTable(source, "kFont8x16", *font16, 16);
  WriteTable(source, "kDefaultPalette", *palette, 12);
  source << "}  // namespace prismatollo::vga\n";

  // Write beside the target and rename, so that a failed run never leaves a
  // half-written source that looks up to date.
  std::filesystem::path partial = outPath;
  partial += ".partial";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out << source.str();
    out.close();
    if (!out)
      return Fail(imagePath, "tables found, but " + outPath.string() + " cannot be written");
  }
  std::error_code error;
  std::filesystem::rename(partial, outPath, error);
  if (error) {
    std::filesystem::remove(partial, error);
    return Fail(imagePath, "tables found, but " + outPath.string() + " cannot be written");
  }
  return 0;
}

}  // namespace
}  // namespace prismatollo::tools

int main(int argc, char** argv) {
  return prismatollo::tools::Run(argc, argv);
}
