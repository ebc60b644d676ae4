/*
 * Turns a palette picture into escape sequences for a terminal and appends them to a string the
 * caller owns. The sixel path numbers the palette entries in use, repeats or skips pixels to fit
 * the wanted size and has libsixel encode the result. Its colours come from a table that turns
 * 6-bit levels into the bytes libsixel must be given. The kitty path leaves scaling to the
 * terminal: it expands the pixels to 24-bit colour, then applies zlib, base64 and chunking in that
 * order. No state is kept between calls.
 */
#include "host/terminal/terminal_image.h"

#include <sixel.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "host/terminal/terminal_colour.h"

namespace prismatollo {

namespace {

constexpr int kPaletteSize = 256;
// kitty takes a command's payload in pieces of at most this many bytes.
constexpr std::size_t kKittyChunk = 4096;
// Ends in a comma because the size keys are joined straight on. q=2 matters: a reply from the
// terminal would arrive among the keys typed.
constexpr std::string_view kKittyFirst = "\x1B_Ga=T,z=-1,q=2,C=1,f=24,o=z,";
constexpr std::string_view kStringEnd = "\x1B\\";

constexpr int kLevels = 64;

constexpr int Distance(int a, int b) {
  return a < b ? b - a : a - b;
}

// The level whose 8-bit colour is nearest `value`.
constexpr int NearestLevel(int value) {
  int best = 0;
  for (int level = 1; level < kLevels; ++level) {
    // The strict comparison keeps the lower level on a tie.
    if (Distance(DacLevelTo8Bit(static_cast<std::uint8_t>(level)), value) <
        Distance(DacLevelTo8Bit(static_cast<std::uint8_t>(best)), value)) {
      best = level;
    }
  }
  return best;
}

// A sixel colour register is set in percent, which terminals turn back
// into 8 bits rounding down, to the nearest, or through 16 bits: each
// level gets a percent that all three show nearest that level, the one
// nearest its 8-bit colour.
constexpr int SixelPercentOf(int level) {
  const int exact = DacLevelTo8Bit(static_cast<std::uint8_t>(level));
  int best = -1;
  for (int percent = 0; percent <= 100; ++percent) {
    // The three roundings can differ: 50 percent gives 127, 128 and 127. A percent counts only if
    // all three land on this level.
    if (NearestLevel(percent * 255 / 100) != level ||
        NearestLevel((percent * 255 + 50) / 100) != level ||
        NearestLevel(percent * 65535 / 100 / 256) != level) {
      continue;
    }
    // Both sides are scaled to whole numbers to avoid division. For an exact value of 130, 51
    // percent is 13005 against 13000, 5 away, while 50 percent is 250 away.
    if (best < 0 || Distance(percent * 255, exact * 100) < Distance(best * 255, exact * 100)) {
      best = percent;
    }
  }
  return best;
}

// The 8-bit value that libsixel writes as `percent` (it rounds v * 100 / 255).
constexpr std::uint8_t SixelInputFor(int percent) {
  // Takes the lowest value that fits: 50 percent gives 127, as (12700 + 127) / 255 is 50, while
  // 126 still gives 49.
  for (int value = 0; value <= 255; ++value) {
    if ((value * 100 + 127) / 255 == percent) return static_cast<std::uint8_t>(value);
  }
  return 0;
}

constexpr std::array<std::uint8_t, kLevels> SixelInputs() {
  std::array<std::uint8_t, kLevels> inputs{};
  for (int level = 0; level < kLevels; ++level) {
    inputs[static_cast<std::size_t>(level)] = SixelInputFor(SixelPercentOf(level));
  }
  return inputs;
}

// Each level's 8-bit value as libsixel is given it.
const std::array<std::uint8_t, kLevels> kSixelInputOfLevel = SixelInputs();

// The write callback of libsixel: `target` is the string passed to sixel_output_new, so it must
// outlive the output object.
int AppendTo(char* data, int size, void* target) {
  static_cast<std::string*>(target)->append(data, static_cast<std::size_t>(size));
  return size;
}

// The picture's palette entries that it uses, numbered from 0, with
// those entries' colours as libsixel is to write them.
struct CompactPicture {
  std::array<std::uint8_t, kPaletteSize> registerOf{};
  std::vector<std::uint8_t> rgb;  // 3 bytes a register
  int registers = 0;
};

// Registers follow palette order: a picture using entries 0, 7 and 15 gets registers 0, 1 and 2.
// The whole frame is scanned even when only some rows are sent, so the numbering agrees between
// partial images of the same frame.
CompactPicture Compact(const Frame& frame) {
  CompactPicture compact;
  std::array<bool, kPaletteSize> used{};
  for (std::uint8_t pixel : frame.pixels) used[pixel] = true;
  for (int entry = 0; entry < kPaletteSize; ++entry) {
    if (!used[static_cast<std::size_t>(entry)]) continue;
    compact.registerOf[static_cast<std::size_t>(entry)] =
        static_cast<std::uint8_t>(compact.registers++);
    const Rgb6 colour = frame.palette[static_cast<std::size_t>(entry)];
    compact.rgb.insert(compact.rgb.end(),
                       {kSixelInputOfLevel[colour.red & 63], kSixelInputOfLevel[colour.green & 63],
                        kSixelInputOfLevel[colour.blue & 63]});
  }
  if (compact.registers == 0) {  // an empty picture: one black register
    compact.registers = 1;
    compact.rgb.assign(3, 0);
  }
  return compact;
}

void AppendBase64(std::string& out, const std::uint8_t* data, std::size_t size) {
  static constexpr std::string_view kDigits =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (std::size_t i = 0; i < size; i += 3) {
    const std::size_t left = size - i;
    // Missing bytes count as zero and their digits become '=': the single byte 0x4D gives "TQ==".
    const std::uint32_t group = (static_cast<std::uint32_t>(data[i]) << 16) |
                                (left > 1 ? static_cast<std::uint32_t>(data[i + 1]) << 8 : 0u) |
                                (left > 2 ? static_cast<std::uint32_t>(data[i + 2]) : 0u);
    out += kDigits[(group >> 18) & 63];
    out += kDigits[(group >> 12) & 63];
    out += left > 1 ? kDigits[(group >> 6) & 63] : '=';
    out += left > 2 ? kDigits[group & 63] : '=';
  }
}

}  // namespace

void AppendSixelPicture(const Frame& frame, int widthPx, int heightPx, std::string& out) {
  AppendSixelRows(frame, widthPx, heightPx, PixelRows{0, heightPx}, out);
}

void AppendSixelRows(const Frame& frame, int widthPx, int heightPx, PixelRows rows,
                     std::string& out) {
  if (frame.width <= 0 || frame.height <= 0 || widthPx <= 0 || heightPx <= 0) return;
  rows.firstPx = std::clamp(rows.firstPx, 0, heightPx);
  // Clamped after firstPx, whose final value it uses: 20 rows from 390 in a height of 400 become
  // 10.
  rows.countPx = std::clamp(rows.countPx, 0, heightPx - rows.firstPx);
  if (rows.countPx == 0) return;
  CompactPicture compact = Compact(frame);
  // Each pixel of the cells takes the colour of the picture's pixel under
  // it: no blend, no colour the palette does not have.
  std::vector<int> sourceColumn(static_cast<std::size_t>(widthPx));
  for (int x = 0; x < widthPx; ++x) {
    sourceColumn[static_cast<std::size_t>(x)] =
        static_cast<int>(static_cast<long>(x) * frame.width / widthPx);
  }
  std::vector<std::uint8_t> scaled(static_cast<std::size_t>(widthPx) *
                                   static_cast<std::size_t>(rows.countPx));
  for (int y = 0; y < rows.countPx; ++y) {
    // Scaled against the full height, not the band's, so separately sent bands line up: with 200
    // picture rows over 400 pixels, row 390 reads picture row 195.
    const long sourceY = static_cast<long>(rows.firstPx + y) * frame.height / heightPx;
    const std::uint8_t* source =
        &frame.pixels[static_cast<std::size_t>(sourceY) * static_cast<std::size_t>(frame.width)];
    std::uint8_t* row = &scaled[static_cast<std::size_t>(y) * static_cast<std::size_t>(widthPx)];
    for (int x = 0; x < widthPx; ++x) {
      row[x] = compact.registerOf[source[sourceColumn[static_cast<std::size_t>(x)]]];
    }
  }
  sixel_output_t* output = nullptr;
  sixel_dither_t* dither = nullptr;
  // If either object cannot be made, nothing is appended.
  if (SIXEL_SUCCEEDED(sixel_output_new(&output, AppendTo, &out, nullptr)) &&
      SIXEL_SUCCEEDED(sixel_dither_new(&dither, compact.registers, nullptr))) {
    // Registers must be written as RGB percents, since the input table was worked out for that
    // form.
    sixel_output_set_palette_type(output, SIXEL_PALETTETYPE_RGB);
    sixel_dither_set_palette(dither, compact.rgb.data());
    sixel_dither_set_pixelformat(dither, SIXEL_PIXELFORMAT_PAL8);
    sixel_encode(scaled.data(), widthPx, rows.countPx, 0, dither, output);
  }
  if (dither != nullptr) sixel_dither_unref(dither);
  if (output != nullptr) sixel_output_unref(output);
}

void AppendKittyPicture(const Frame& frame, int columns, int rows, std::string& out) {
  // Comes before the checks, so an empty frame or a failed compression still clears the old
  // pictures.
  out += kKittyDeleteAll;
  if (frame.width <= 0 || frame.height <= 0) return;
  std::vector<std::uint8_t> rgb;
  rgb.reserve(frame.pixels.size() * 3);
  for (std::uint8_t pixel : frame.pixels) {
    const Rgb8 colour = ToRgb8(frame.palette[pixel]);
    rgb.insert(rgb.end(), {colour.red, colour.green, colour.blue});
  }
  uLongf packedSize = compressBound(static_cast<uLong>(rgb.size()));
  std::vector<std::uint8_t> packed(packedSize);
  // compress2 lowers packedSize to the real length; the vector keeps its upper-bound size, so only
  // packedSize bytes may be encoded.
  if (compress2(packed.data(), &packedSize, rgb.data(), static_cast<uLong>(rgb.size()),
                Z_BEST_COMPRESSION) != Z_OK) {
    return;
  }
  std::string payload;
  AppendBase64(payload, packed.data(), packedSize);
  // A payload of 10000 characters goes out as 4096, 4096 and 1808, with m=1, m=1 and m=0. The
  // chunk size is a multiple of 4, so no base64 group is split.
  for (std::size_t at = 0; at < payload.size() || at == 0; at += kKittyChunk) {
    const bool last = at + kKittyChunk >= payload.size();
    if (at == 0) {
      out += kKittyFirst;
      out += "s=" + std::to_string(frame.width) + ",v=" + std::to_string(frame.height) +
             ",c=" + std::to_string(columns) + ",r=" + std::to_string(rows) + ",";
    } else {
      out += "\x1B_G";
    }
    out += last ? "m=0;" : "m=1;";
    out.append(payload, at, kKittyChunk);
    out += kStringEnd;
  }
}

}  // namespace prismatollo
