// A whole game through the built program on the headless host, judged on
// its screenshots alone, as a user of --screenshot would: the challenge,
// the verdict its colours call for, and the menu again.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/display.h"
#include "support/expected_verdict.h"
#include "support/output_files.h"
#include "support/run_binary.h"

namespace prismatollo {
namespace {

namespace fs = std::filesystem;
using test::PngPicture;
using test::ReadIndexedPng;
using test::RunPrismatollo;
using test::RunResult;
using test::RunSettings;

// The 6-bit level a screenshot's 8-bit palette level was written from.
int SixBitLevel(std::uint8_t level8) {
  for (int level = 0; level <= 63; ++level) {
    if ((level * 255 + 31) / 63 == level8) return level;
  }
  ADD_FAILURE() << "no 6-bit level gives " << int{level8};
  return -1;
}

// The cells of `text` at (row, column) in mode 12, as the verdict writes
// them in attribute 2, must stand in the picture pixel for pixel.
void ExpectTextAt(const PngPicture& picture, int row, int column, const std::string& text) {
  Display expected;
  expected.SetScreenMode(ScreenMode::Vga640x480);
  expected.SetColour(2);
  expected.LocateCursor(row, column);
  expected.PrintText(text, TextEnd::SameLine);
  constexpr int kCellWidth = 8;
  constexpr int kCellHeight = 16;
  const int top = (row - 1) * kCellHeight;
  const int left = (column - 1) * kCellWidth;
  int wrong = 0;
  for (int y = top; y < top + kCellHeight; ++y) {
    for (int x = left; x < left + kCellWidth * static_cast<int>(text.size()); ++x) {
      if (picture.pixels[static_cast<std::size_t>(y * picture.width + x)] != expected.PixelAt(x, y))
        ++wrong;
    }
  }
  EXPECT_EQ(wrong, 0) << "row " << row << " does not read \"" << text << "\"";
}

class ScriptedGame : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = test::MakeTestDirectory("game"); }
  void TearDown() override { fs::remove_all(dir_); }

  PngPicture Png(const std::string& name) const {
    std::string error;
    auto picture = ReadIndexedPng((dir_ / name).string(), &error);
    EXPECT_TRUE(picture.has_value()) << error;
    return picture.value_or(PngPicture{});
  }

  fs::path dir_;
};

TEST_F(ScriptedGame, FromTheMenuThroughAChallengeAndItsVerdictBackToTheMenu) {
  // The keys wait until the intro is over; two raises of red, one lowering
  // of green, then ENTER, and "x" answers the verdict.
  const std::string script =
      "+11000 1 shot:challenge.png 2 2 e shot:adjusted.png ENTER shot:verdict.png x shot:menu.png";
  for (const char* clock : {"07:30:00.00", "13:14:15.16", "23:59:59.99"}) {
    SCOPED_TRACE(clock);
    RunSettings settings;
    settings.workingDir = dir_.string();
    const RunResult run =
        RunPrismatollo({"--host", "headless", "--clock", clock, "--keys", script}, settings);
    ASSERT_EQ(run.exitStatus, 0) << run.err;

    const PngPicture challenge = Png("challenge.png");
    const PngPicture adjusted = Png("adjusted.png");
    const PngPicture verdict = Png("verdict.png");
    ASSERT_EQ(challenge.width, 640);
    ASSERT_EQ(verdict.height, 480);

    // The background is attribute 1 and the disc attribute 5; their palette
    // entries are the player's and the target's colours.
    ASSERT_EQ(challenge.pixels[0], 1);
    ASSERT_EQ(challenge.pixels[240 * 640 + 320], 5);
    auto levels = [](const PngPicture& picture, int attribute) {
      const test::Rgb8& entry = picture.palette[static_cast<std::size_t>(attribute)];
      return std::array<int, 3>{SixBitLevel(entry.red), SixBitLevel(entry.green),
                                SixBitLevel(entry.blue)};
    };
    const auto start = levels(challenge, 1);
    const auto target = levels(challenge, 5);
    const auto player = levels(adjusted, 1);
    for (int i = 0; i < 3; ++i) EXPECT_NE(start[i], target[i]) << "component " << i;
    // Red rose by two and green fell by one (none of them can start at a limit).
    EXPECT_EQ(player[0], start[0] + 2);
    EXPECT_EQ(player[1], start[1] - 1);
    EXPECT_EQ(player[2], start[2]);
    EXPECT_EQ(levels(verdict, 1), player);

    // Red on row 25, blue on row 26, green on row 27, from column 25.
    ExpectTextAt(verdict, 25, 25, test::ExpectedVerdictLine("Red", player[0] - target[0]));
    ExpectTextAt(verdict, 26, 25, test::ExpectedVerdictLine("Blue", player[2] - target[2]));
    ExpectTextAt(verdict, 27, 25, test::ExpectedVerdictLine("Green", player[1] - target[1]));

    // Any key brings back the menu in mode 13 with its default palette.
    const PngPicture menu = Png("menu.png");
    EXPECT_EQ(menu.width, 320);
    EXPECT_EQ(menu.height, 200);
    EXPECT_EQ(menu.pixels[0], 47);
    const Rgb6 defaultBlue = DefaultPalette()[1];
    EXPECT_EQ(SixBitLevel(menu.palette[1].blue), defaultBlue.blue);
    EXPECT_EQ(SixBitLevel(menu.palette[1].red), defaultBlue.red);
  }
}

}  // namespace
}  // namespace prismatollo
