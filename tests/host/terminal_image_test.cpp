// The picture in the terminals' image protocols, decoded as a terminal
// decodes it: a sixel image of exactly the asked pixels in the palette's
// own colours, and kitty's compressed picture that gives back every pixel.
#include "host/terminal/terminal_image.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace prismatollo {
namespace {

// A picture of `width` x `height` in three palette entries: stripes and a
// square, the rest entry 0.
Frame TestFrame(int width, int height) {
  Frame frame;
  frame.mode = ScreenMode::Vga640x480;
  frame.width = width;
  frame.height = height;
  frame.pixels.assign(static_cast<std::size_t>(width * height), 0);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint8_t& pixel = frame.pixels[static_cast<std::size_t>(y * width + x)];
      if (x % 7 == 0) pixel = 4;
      if (x > width / 2 && y > height / 2) pixel = 9;
    }
  }
  frame.palette[0] = {2, 6, 23};
  frame.palette[4] = {63, 0, 0};
  frame.palette[9] = {41, 13, 59};
  return frame;
}

// A sixel image as a terminal reads it: its registers' percents and its
// pixels as register numbers (-1 where nothing was drawn).
struct SixelImage {
  int width = 0;
  int height = 0;
  std::map<int, std::vector<int>> registers;  // number -> r, g, b percent
  std::vector<int> pixels;
};

SixelImage DecodeSixel(std::string_view bytes) {
  SixelImage image;
  EXPECT_TRUE(bytes.starts_with("\x1bP"));
  EXPECT_TRUE(bytes.ends_with("\x1b\\"));
  std::size_t at = bytes.find('q');
  EXPECT_NE(at, std::string_view::npos);
  ++at;
  const auto number = [&] {
    int value = 0;
    while (at < bytes.size() && bytes[at] >= '0' && bytes[at] <= '9')
      value = value * 10 + (bytes[at++] - '0');
    return value;
  };
  int colour = 0;
  int x = 0;
  int band = 0;
  while (at < bytes.size() && bytes[at] != '\x1b') {
    const char c = bytes[at++];
    if (c == '"') {  // raster attributes: aspect, then the size
      number();
      ++at;
      number();
      ++at;
      image.width = number();
      ++at;
      image.height = number();
      image.pixels.assign(static_cast<std::size_t>(image.width * image.height), -1);
    } else if (c == '#') {
      colour = number();
      if (at < bytes.size() && bytes[at] == ';') {
        std::vector<int> values;
        for (int i = 0; i < 4; ++i) {
          ++at;
          values.push_back(number());
        }
        EXPECT_EQ(values[0], 2) << "RGB registers";
        image.registers[colour] = {values[1], values[2], values[3]};
      }
    } else if (c == '$') {
      x = 0;
    } else if (c == '-') {
      x = 0;
      band += 6;
    } else if (c == '!' || (c >= '?' && c <= '~')) {
      int repeat = 1;
      char sixel = c;
      if (c == '!') {
        repeat = number();
        sixel = bytes[at++];
      }
      const int bits = sixel - '?';
      for (int i = 0; i < repeat; ++i, ++x) {
        for (int bit = 0; bit < 6; ++bit) {
          const int y = band + bit;
          if ((bits & (1 << bit)) == 0) continue;
          EXPECT_LT(x, image.width);
          EXPECT_LT(y, image.height) << "drawn below the image";
          if (x < image.width && y < image.height)
            image.pixels[static_cast<std::size_t>(y * image.width + x)] = colour;
        }
      }
    }
  }
  return image;
}

TEST(TerminalImage, ASixelImageHasExactlyItsCellsPixelsInThePalettesLevels) {
  const Frame frame = TestFrame(640, 480);
  // 80 x 30 cells of 9 x 19 pixels: a height no multiple of six.
  for (const auto& [width, height] : {std::pair{720, 570}, std::pair{640, 480}}) {
    SCOPED_TRACE(testing::Message() << width << " x " << height);
    std::string out;
    AppendSixelPicture(frame, width, height, out);
    const SixelImage image = DecodeSixel(out);
    ASSERT_EQ(image.width, width);
    ASSERT_EQ(image.height, height);
    // One register for each entry the picture uses, each showing its
    // entry's level whether the terminal rounds the percent down or to the
    // nearest.
    ASSERT_EQ(image.registers.size(), 3u);
    std::map<int, Rgb6> levelOf;
    for (const auto& [number, percents] : image.registers) {
      Rgb6 levels;
      std::uint8_t* channels[] = {&levels.red, &levels.green, &levels.blue};
      for (int i = 0; i < 3; ++i) {
        const int percent = percents[static_cast<std::size_t>(i)];
        int down = -1;
        int nearest = -1;
        int bestDown = 1000;
        int bestNearest = 1000;
        for (int level = 0; level < 64; ++level) {
          const int value = DacLevelTo8Bit(static_cast<std::uint8_t>(level));
          if (std::abs(percent * 255 / 100 - value) < bestDown) {
            bestDown = std::abs(percent * 255 / 100 - value);
            down = level;
          }
          if (std::abs((percent * 255 + 50) / 100 - value) < bestNearest) {
            bestNearest = std::abs((percent * 255 + 50) / 100 - value);
            nearest = level;
          }
        }
        EXPECT_EQ(down, nearest) << "register " << number;
        *channels[i] = static_cast<std::uint8_t>(down);
      }
      levelOf[number] = levels;
    }
    // Every pixel drawn, in the colour of the picture's pixel under it.
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const int colour = image.pixels[static_cast<std::size_t>(y * width + x)];
        ASSERT_GE(colour, 0) << "(" << x << ", " << y << ") not drawn";
        const std::uint8_t source =
            frame.pixels[static_cast<std::size_t>((y * 480 / height) * 640 + x * 640 / width)];
        ASSERT_EQ(levelOf[colour], frame.palette[source]) << "(" << x << ", " << y << ")";
      }
    }
  }
}

TEST(TerminalImage, ASixelImageOfSomeRowsHasThoseRowsOfTheWholePicture) {
  const Frame frame = TestFrame(640, 480);
  constexpr int kWidth = 720;
  constexpr int kHeight = 570;
  std::string whole;
  AppendSixelPicture(frame, kWidth, kHeight, whole);
  const SixelImage all = DecodeSixel(whole);
  // The bottom row of 19-pixel cells, the rows above it, a few from the
  // middle; rows asked for beyond the picture are not drawn.
  const struct {
    PixelRows asked;
    int firstPx;
    int countPx;
  } cases[] = {{{551, 19}, 551, 19}, {{0, 551}, 0, 551}, {{5, 7}, 5, 7}, {{560, 40}, 560, 10}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.asked.firstPx << " + " << c.asked.countPx);
    std::string out;
    AppendSixelRows(frame, kWidth, kHeight, c.asked, out);
    const SixelImage part = DecodeSixel(out);
    ASSERT_EQ(part.width, kWidth);
    ASSERT_EQ(part.height, c.countPx);
    EXPECT_EQ(part.registers, all.registers);
    const auto begin = all.pixels.begin() + static_cast<long>(c.firstPx) * kWidth;
    EXPECT_TRUE(std::equal(part.pixels.begin(), part.pixels.end(), begin,
                           begin + static_cast<long>(c.countPx) * kWidth));
  }
  std::string none;
  AppendSixelRows(frame, kWidth, kHeight, PixelRows{kHeight, 6}, none);
  EXPECT_EQ(none, "");
}

std::string Base64Decode(std::string_view text) {
  constexpr std::string_view kDigits =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string bytes;
  std::uint32_t group = 0;
  int bits = 0;
  for (char c : text) {
    if (c == '=') break;
    group = (group << 6) | static_cast<std::uint32_t>(kDigits.find(c));
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      bytes += static_cast<char>((group >> bits) & 0xFF);
    }
  }
  return bytes;
}

TEST(TerminalImage, AKittyPictureIsThePicturesPixelsCompressedInChunks) {
  const Frame frame = TestFrame(640, 480);
  std::string out;
  AppendKittyPicture(frame, 80, 30, out);
  // The pictures before deleted first.
  ASSERT_TRUE(out.starts_with(kKittyDeleteAll));
  std::string_view rest = std::string_view(out).substr(std::string_view(kKittyDeleteAll).size());
  std::string payload;
  std::string first;
  int chunks = 0;
  while (!rest.empty()) {
    ASSERT_TRUE(rest.starts_with("\x1b_G"));
    const std::size_t end = rest.find("\x1b\\");
    ASSERT_NE(end, std::string_view::npos);
    const std::string_view command = rest.substr(3, end - 3);
    const std::size_t semicolon = command.find(';');
    ASSERT_NE(semicolon, std::string_view::npos);
    const std::string_view keys = command.substr(0, semicolon);
    const std::string_view data = command.substr(semicolon + 1);
    EXPECT_LE(data.size(), 4096u);
    if (chunks++ == 0) first = std::string(keys);
    const bool more = keys.find("m=1") != std::string_view::npos;
    payload += data;
    rest = rest.substr(end + 2);
    if (!more) break;
  }
  EXPECT_TRUE(rest.empty());
  for (const char* key : {"a=T", "f=24", "o=z", "s=640", "v=480", "c=80", "r=30", "q=2", "C=1"}) {
    EXPECT_NE(("," + first + ",").find(std::string(",") + key + ","), std::string::npos) << key;
  }
  const std::string packed = Base64Decode(payload);
  std::vector<std::uint8_t> rgb(640 * 480 * 3);
  uLongf size = rgb.size();
  ASSERT_EQ(
      uncompress(rgb.data(), &size, reinterpret_cast<const Bytef*>(packed.data()), packed.size()),
      Z_OK);
  ASSERT_EQ(size, rgb.size());
  for (std::size_t i = 0; i < frame.pixels.size(); ++i) {
    const Rgb6 colour = frame.palette[frame.pixels[i]];
    ASSERT_EQ(rgb[i * 3], DacLevelTo8Bit(colour.red)) << i;
    ASSERT_EQ(rgb[i * 3 + 1], DacLevelTo8Bit(colour.green)) << i;
    ASSERT_EQ(rgb[i * 3 + 2], DacLevelTo8Bit(colour.blue)) << i;
  }
  // Compressed: a small share of the 900 KB the pixels take.
  EXPECT_LT(out.size(), 64u * 1024u);
  RecordProperty("kittyPictureBytes", static_cast<int>(out.size()));
}

}  // namespace
}  // namespace prismatollo
