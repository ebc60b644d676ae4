/*
 * Writes frames to PNG files in a scratch directory, reads each back with ReadIndexedPng and
 * compares size, palette and pixels with what went in. Expected8 works out the expected colour
 * levels in floating point, apart from the writer's own conversion, and DacLevelTo8Bit is checked
 * against it first. The frames are either built by hand or rendered by a Display. The last two
 * tests cover refusal: a path that cannot be written, and a frame with nothing in it.
 */
#include "host/common/png_writer.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/display.h"
#include "support/devices.h"
#include "support/output_files.h"
#include "support/run_binary.h"

namespace prismatollo {
namespace {

namespace fs = std::filesystem;
using test::ReadIndexedPng;
using test::Rgb8;

class PngWriter : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = test::MakeTestDirectory("png"); }
  void TearDown() override { fs::remove_all(dir_); }
  std::string PathOf(const std::string& name) const { return (dir_ / name).string(); }

  fs::path dir_;
};

// 8-bit level as a monitor shows a 6-bit DAC level: the nearest of 256 steps.
std::uint8_t Expected8(int level) {
  // No level falls halfway between two steps, as 255/63 reduces to 85/21 with an odd denominator,
  // so the way lround treats ties plays no part.
  return static_cast<std::uint8_t>(std::lround(level * 255.0 / 63.0));
}

TEST(DacLevel, EverySixBitLevelMapsToTheNearestEightBitLevel) {
  for (int level = 0; level <= 63; ++level) {
    EXPECT_EQ(DacLevelTo8Bit(static_cast<std::uint8_t>(level)), Expected8(level)) << level;
  }
  // Fixed values, so that an error shared with Expected8 would still show. Level 32 gives 129.52,
  // so 130 proves rounding where truncation would give 129.
  EXPECT_EQ(DacLevelTo8Bit(0), 0);
  EXPECT_EQ(DacLevelTo8Bit(1), 4);
  EXPECT_EQ(DacLevelTo8Bit(32), 130);
  EXPECT_EQ(DacLevelTo8Bit(63), 255);
}

TEST_F(PngWriter, ThePaletteHoldsAll256EntriesWithEveryLevelConverted) {
  Frame frame;
  frame.width = 16;
  frame.height = 16;
  // The 16 x 16 frame has one pixel for each palette index, so the pixel check covers every byte
  // value too.
  for (int i = 0; i < 256; ++i) {
    frame.pixels.push_back(static_cast<std::uint8_t>(i));
    // Each channel runs through 0..63 in a different order.
    frame.palette[i] =
        Rgb6{static_cast<std::uint8_t>(i % 64), static_cast<std::uint8_t>(63 - i % 64),
             static_cast<std::uint8_t>((i * 5) % 64)};
  }
  std::string error;
  ASSERT_TRUE(WriteIndexedPng(PathOf("palette.png"), frame, error)) << error;

  const auto picture = ReadIndexedPng(PathOf("palette.png"), &error);
  ASSERT_TRUE(picture) << error;
  EXPECT_EQ(picture->bitDepth, 8);
  EXPECT_EQ(picture->colorType, PNG_COLOR_TYPE_PALETTE);
  // Stops here on a short palette, since the loop below indexes all 256 entries.
  ASSERT_EQ(picture->palette.size(), 256u);
  for (int i = 0; i < 256; ++i) {
    // Entry 1, for example, is red 1, green 62, blue 5, which must read back as 4, 251, 20.
    EXPECT_EQ(picture->palette[i],
              (Rgb8{Expected8(i % 64), Expected8(63 - i % 64), Expected8((i * 5) % 64)}))
        << "entry " << i;
  }
  EXPECT_EQ(picture->pixels, frame.pixels);
}

TEST_F(PngWriter, EveryModeIsSavedAtItsSizeWithTheAttributesAsPixels) {
  struct Case {
    int mode;
    int width;
    int height;
    int boxAttribute;
    int fillAttribute;
  };
  for (const Case& c : std::vector<Case>{{12, 640, 480, 1, 5},
                                         {13, 320, 200, 47, 200},
                                         {2, 640, 200, 1, 1},
                                         {0, 640, 400, 0, 0}}) {
    SCOPED_TRACE(c.mode);
    Display display;
    display.SetScreenMode(static_cast<ScreenMode>(c.mode));
    if (c.mode != 0) {
      display.DrawBox({0, 0}, {c.width - 1, c.height - 1}, c.boxAttribute);
      display.FillBox({10, 10}, {40, 30}, c.fillAttribute);
      // The packed value holds blue in the high byte, then green, then red: 0x15 is red 21, which
      // becomes 85 in the check at the end of the loop.
      display.SetPaletteEntry(1, 0x3F2A15);  // blue 63, green 42, red 21
    }
    display.LocateCursor(2, 3);
    display.PrintText("Prismatollo", TextEnd::SameLine);
    Frame frame;
    display.Render(frame);

    const std::string path = PathOf("mode" + std::to_string(c.mode) + ".png");
    std::string error;
    ASSERT_TRUE(WriteIndexedPng(path, frame, error)) << error;
    const auto picture = ReadIndexedPng(path, &error);
    ASSERT_TRUE(picture) << error;
    EXPECT_EQ(picture->width, c.width);
    EXPECT_EQ(picture->height, c.height);
    EXPECT_EQ(
        picture->pixels,
        std::vector<std::uint8_t>(frame.pixels.begin(), frame.pixels.begin() + c.width * c.height));
    // The expected colours come from the display, not the frame, so a palette that Render failed
    // to copy would also show up here.
    for (int i = 0; i < 256; ++i) {
      const Rgb6& level = display.palette()[i];
      EXPECT_EQ(picture->palette[i],
                (Rgb8{Expected8(level.red), Expected8(level.green), Expected8(level.blue)}))
          << "entry " << i;
    }
    if (c.mode != 0) {
      EXPECT_EQ(picture->palette[1], (Rgb8{85, 170, 255}));
    }
  }
}

TEST_F(PngWriter, AFileThatCannotBeWrittenIsAOneLineErrorNamingIt) {
  Frame frame;
  frame.width = 2;
  frame.height = 2;
  frame.pixels = {0, 1, 2, 3};
  { std::ofstream(PathOf("plain-file")) << "x"; }
  // Three ways to fail: a missing parent directory, a path that is itself a directory, and a
  // parent that is a plain file.
  std::vector<std::string> paths = {PathOf("missing/dir/shot.png"), dir_.string(),
                                    PathOf("plain-file/shot.png")};
  // A full disk, where the machine has the device for it.
  if (const std::string full = test::FullDevice(dir_.string()); !full.empty()) {
    paths.push_back(full);
  }
  for (const std::string& path : paths) {
    std::string error;
    EXPECT_FALSE(WriteIndexedPng(path, frame, error)) << path;
    EXPECT_NE(error.find(path), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
}

TEST_F(PngWriter, AnEmptyFrameIsRefused) {
  std::string error;
  EXPECT_FALSE(WriteIndexedPng(PathOf("empty.png"), Frame{}, error));
  // The refusal must not leave a file behind either.
  EXPECT_FALSE(fs::exists(PathOf("empty.png")));
}

}  // namespace
}  // namespace prismatollo
