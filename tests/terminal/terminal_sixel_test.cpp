// A real terminal that speaks sixels (Debian's xterm as a VT340, on a
// private Xvfb): the challenge's picture comes at full resolution, its
// disc's one-pixel outline as thin as the display draws it, read back from
// a screenshot of the X screen. Skipped where Xvfb or xterm is missing.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.h"
#include "support/output_files.h"
#include "support/run_binary.h"
#include "support/xvfb.h"
#include "terminal/tmux_pane.h"
#include "terminal/x_screenshot.h"

namespace prismatollo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using test::kXvfb;
constexpr const char* kXterm = "/usr/bin/xterm";
constexpr const char* kXdotool = "/usr/bin/xdotool";
constexpr int kScreenWidth = 1024;
constexpr int kScreenHeight = 768;
constexpr auto kEnough = 60s;  // far longer than it takes on a loaded machine

using Screenshot = test::ScreenPixels;
constexpr std::uint32_t kWhite = 0xFFFFFF;

// Runs of one colour along a row: where they start and how long they are.
struct Run {
  int start = 0;
  int length = 0;
  std::uint32_t colour = 0;
};

int ColourDistance(std::uint32_t a, std::uint32_t b) {
  int distance = 0;
  for (int shift : {16, 8, 0}) {
    distance +=
        std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF));
  }
  return distance;
}

// Runs of one colour along a row. The terminal scales the picture smoothly
// and its sixel palette rounds a little: near colours are one run, and a
// blend of a pixel or two between runs belongs to the run before it.
std::vector<Run> RunsOfRow(const Screenshot& shot, int y) {
  constexpr int kNear = 24;
  constexpr int kBlend = 2;
  std::vector<Run> runs;
  for (int x = 0; x < shot.width; ++x) {
    const std::uint32_t colour = shot.At(x, y);
    if (runs.empty() || ColourDistance(runs.back().colour, colour) > kNear) {
      if (runs.size() >= 2 && runs.back().length <= kBlend &&
          ColourDistance(runs[runs.size() - 2].colour, colour) > kNear) {
        // The blend before a new colour: the run before it takes it.
        const int blend = runs.back().length;
        runs.pop_back();
        runs.back().length += blend;
      }
      runs.push_back(Run{x, 0, colour});
    }
    ++runs.back().length;
  }
  // Merge neighbours that ended up near each other.
  std::vector<Run> merged;
  for (const Run& run : runs) {
    if (!merged.empty() && ColourDistance(merged.back().colour, run.colour) <= kNear) {
      merged.back().length += run.length;
    } else {
      merged.push_back(run);
    }
  }
  return merged;
}

// The challenge as the display draws it, found in a row of the screenshot:
// background, the disc, background again; the disc's width, or none.
std::optional<int> DiscWidth(const std::vector<Run>& runs) {
  constexpr int kWideArea = 50;
  constexpr int kSmallestDisc = 100;
  for (std::size_t i = 1; i + 1 < runs.size(); ++i) {
    const Run& before = runs[i - 1];
    const Run& disc = runs[i];
    const Run& after = runs[i + 1];
    if (disc.length > kSmallestDisc && disc.colour != 0 && disc.colour != kWhite &&
        ColourDistance(before.colour, after.colour) <= 24 && before.colour != 0 &&
        before.colour != kWhite && before.length >= kWideArea && after.length >= kWideArea) {
      return disc.length;
    }
  }
  return std::nullopt;
}

class SixelTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {kXvfb, kXterm, kXdotool}) {
      if (!fs::exists(tool)) GTEST_SKIP() << "needs " << tool;
    }
    dir_ = test::MakeTestDirectory("sixel");
    StartServer();
  }

  void TearDown() override {
    if (terminal_.pid() > 0) {
      terminal_.Signal(SIGTERM);
      terminal_.Wait(10s);
    }
    if (server_.pid() > 0) {
      server_.Signal(SIGTERM);
      server_.Wait(10s);
    }
    if (!dir_.empty()) fs::remove_all(dir_);
  }

  void StartServer() {
    const std::string screen =
        std::to_string(kScreenWidth) + "x" + std::to_string(kScreenHeight) + "x24";
    display_ = test::StartXvfb({"-screen", "0", screen, "-nolisten", "tcp"},
                               [this](const auto& all, int passFd, int passAs) {
                                 test::ChildSettings settings;
                                 settings.errFile = (dir_ / "xvfb.err").string();
                                 settings.passFd = passFd;
                                 settings.passAs = passAs;
                                 return server_.Start(test::kXvfb, all, settings);
                               });
    ASSERT_FALSE(display_.empty()) << "Xvfb did not start";
  }

  fs::path dir_;
  test::ChildProcess server_;
  test::ChildProcess terminal_;
  std::string display_;
};

TEST_F(SixelTerminal, TheChallengeComesAtFullResolution) {
  // 100 x 36 cells of DejaVu Sans Mono at 11 points: cells of about 9 x 18
  // pixels, so 80 x 30 of them are more than 640 x 480, and all on the screen.
  test::ChildSettings settings;
  settings.workingDir = dir_.string();
  settings.setEnv = {"DISPLAY=" + display_, "COLORTERM=truecolor"};
  settings.errFile = (dir_ / "xterm.err").string();
  ASSERT_TRUE(terminal_.Start(
      kXterm,
      {"-ti", "vt340", "-xrm", "XTerm*numColorRegisters: 256", "-fa", "DejaVu Sans Mono", "-fs",
       "11", "-geometry", "100x36+0+0", "-e", "sh", "-c",
       test::ShellQuote(PRISMATOLLO_BINARY) + " --host terminal --mute --count-us 1 2>game.err"},
      settings));
  Screenshot shot;
  bool found = false;
  const auto deadline = std::chrono::steady_clock::now() + kEnough;
  auto nextKey = std::chrono::steady_clock::now();
  // Type "1" now and then until the challenge shows: the menu starts it, the
  // challenge takes it as a level key.
  while (!found && std::chrono::steady_clock::now() < deadline) {
    ASSERT_TRUE(test::TakeScreenshot(display_, shot));
    for (int y = 0; y < shot.height && !found; y += 4)
      found = DiscWidth(RunsOfRow(shot, y)).has_value();
    if (found) break;
    if (std::chrono::steady_clock::now() >= nextKey) {
      test::RunSettings key;
      key.setEnv = {"DISPLAY=" + display_};
      // No window manager: the window under the pointer has the keyboard.
      test::RunBinary(kXdotool, {"mousemove", "300", "300", "key", "1"}, key);
      nextKey = std::chrono::steady_clock::now() + 500ms;
    }
    std::this_thread::sleep_for(50ms);
  }
  // A key typed before may still be redrawing the picture: measure it once
  // two screenshots in a row agree.
  if (found) {
    Screenshot again;
    while (std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(100ms);
      ASSERT_TRUE(test::TakeScreenshot(display_, again));
      if (again.rgb == shot.rgb) break;
      shot = again;
    }
  }
  // PRISMATOLLO_KEEP_SHOT=FILE keeps the last screenshot as a PPM to look at.
  if (const char* keep = std::getenv("PRISMATOLLO_KEEP_SHOT")) {
    FILE* file = std::fopen(keep, "wb");
    std::fprintf(file, "P6 %d %d 255\n", shot.width, shot.height);
    for (std::uint32_t pixel : shot.rgb) {
      std::fputc(static_cast<int>(pixel >> 16), file);
      std::fputc(static_cast<int>((pixel >> 8) & 0xFF), file);
      std::fputc(static_cast<int>(pixel & 0xFF), file);
    }
    std::fclose(file);
  }
  ASSERT_TRUE(found) << test::ReadFileBytes((dir_ / "game.err").string());
  // The disc's widest row spans its 2 x 82 display pixels scaled by at
  // least one: the picture is at least 640 pixels wide. Its edge follows the
  // circle pixel row by pixel row, where block characters would change it
  // only a few times a cell.
  int widest = 0;
  std::set<int> widths;
  int rows = 0;
  for (int y = 0; y < shot.height; ++y) {
    if (const std::optional<int> width = DiscWidth(RunsOfRow(shot, y))) {
      widest = std::max(widest, *width);
      widths.insert(*width);
      ++rows;
    }
  }
  EXPECT_GE(widest, 2 * 82 - 4);
  EXPECT_GE(rows, 2 * 82 - 4);
  // Above and below the middle the same widths come again, and near the
  // middle neighbours share one: some 55 of 164 rows here, where block
  // characters give about 11.
  EXPECT_GE(widths.size(), static_cast<std::size_t>(rows) / 5) << rows << " rows";
}

}  // namespace
}  // namespace prismatollo
