// A real terminal that speaks sixels (Debian's xterm as a VT340, on a
// private Xvfb): the challenge's picture comes at full resolution, its
// disc's one-pixel outline as thin as the display draws it, read back from
// a screenshot of the X screen. Skipped where Xvfb or xterm is missing.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/terminal/terminal_layout.h"
#include "platform/display.h"
#include "support/child_process.h"
#include "support/output_files.h"
#include "support/run_binary.h"
#include "support/xvfb.h"
#include "terminal/tmux_pane.h"
#include "terminal/x_screenshot.h"
#include "terminal/x_terminal.h"

namespace prismatollo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kXterm = "/usr/bin/xterm";
constexpr const char* kMlterm = "/usr/bin/mlterm";

using Screenshot = test::ScreenPixels;
constexpr std::uint32_t kWhite = 0xFFFFFF;

class SixelTerminal : public test::XTerminalTest {
 protected:
  void SetUp() override {
    if (!fs::exists(kXterm) || !fs::exists(test::kXdotool)) {
      GTEST_SKIP() << "needs xterm and xdotool";
    }
    XTerminalTest::SetUp();
  }
};

// xterm as a VT340 with 256 colour registers, in DejaVu Sans Mono, of
// `geometry` cells.
std::vector<std::string> XtermArgs(const std::string& geometry) {
  return {"-ti",       "vt340",
          "-xrm",      "XTerm*numColorRegisters: 256",
          "-fa",       "DejaVu Sans Mono",
          "-fs",       "11",
          "-geometry", geometry + "+0+0",
          "-e"};
}
const std::vector<std::string> kXtermArgs = XtermArgs("100x36");

TEST_F(SixelTerminal, TheChallengeComesAtFullResolution) {
  // 100 x 36 cells of DejaVu Sans Mono at 11 points: cells of about 9 x 18
  // pixels, so 80 x 30 of them are more than 640 x 480, and all on the screen.
  ASSERT_NO_FATAL_FAILURE(StartGame(kXterm, kXtermArgs));
  Screenshot shot;
  const bool found = WaitForChallenge(shot);
  ASSERT_TRUE(found) << GameErrors();
  // The disc's widest row spans its 2 x 82 display pixels scaled by at
  // least one: the picture is at least 640 pixels wide. Its edge follows the
  // circle pixel row by pixel row, where block characters would change it
  // only a few times a cell.
  int widest = 0;
  std::set<int> widths;
  int rows = 0;
  for (int y = 0; y < shot.height; ++y) {
    if (const std::optional<int> width = test::ChallengeDiscWidth(shot, y)) {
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

// What a sixel colour register can show of the 64 levels: registers are set
// in percent, which a terminal turns back into 8 bits rounding down, to the
// nearest, or through 16 bits (xterm); each level has a percent that all
// three show nearest that level, the one nearest its 8-bit colour. A
// channel shows one of these.
std::set<int> SixelLevelValues() {
  std::set<int> values;
  for (int level = 0; level <= 63; ++level) {
    const int exact = DacLevelTo8Bit(static_cast<std::uint8_t>(level));
    int best = -1;
    for (int percent = 0; percent <= 100; ++percent) {
      const int down = percent * 255 / 100;
      const int nearest = (percent * 255 + 50) / 100;
      const int sixteen = percent * 65535 / 100 / 256;  // 16 bits a channel, the top 8 shown
      if (test::NearestLevel(down) != level || test::NearestLevel(nearest) != level ||
          test::NearestLevel(sixteen) != level) {
        continue;
      }
      if (best < 0 || std::abs(percent * 255 - exact * 100) < std::abs(best * 255 - exact * 100)) {
        best = percent;
      }
    }
    values.insert({best * 255 / 100, (best * 255 + 50) / 100, best * 65535 / 100 / 256});
  }
  return values;
}

struct SixelCase {
  const char* name;
  const char* program;
  std::vector<std::string> args;
};

void PrintTo(const SixelCase& c, std::ostream* os) {
  *os << c.name;
}

class SixelTerminals : public SixelTerminal, public ::testing::WithParamInterface<SixelCase> {};

TEST_P(SixelTerminals, TheChallengeShowsThePalettesColoursInWholeCells) {
  if (!fs::exists(GetParam().program)) GTEST_SKIP() << "needs " << GetParam().program;
  ASSERT_NO_FATAL_FAILURE(StartGame(GetParam().program, GetParam().args));
  Screenshot shot;
  ASSERT_TRUE(WaitForChallenge(shot)) << GameErrors();
  std::map<std::uint32_t, int> counts;
  for (std::uint32_t pixel : shot.rgb) ++counts[pixel];
  // The bars in their pure colours, not blends near them.
  for (const std::uint32_t bar : {0xFF0000u, 0x00FF00u, 0x0000FFu}) {
    EXPECT_GT(counts[bar], 0) << std::hex << bar;
  }
  // The background and the disc: the two colours that cover most of the
  // picture, past the terminal's own white and black.
  std::vector<std::pair<int, std::uint32_t>> largest;
  for (const auto& [colour, count] : counts) {
    if (colour != kWhite && colour != 0) largest.push_back({count, colour});
  }
  std::sort(largest.rbegin(), largest.rend());
  ASSERT_GE(largest.size(), 2u);
  const std::set<int> shown = SixelLevelValues();
  for (int i = 0; i < 2; ++i) {
    const std::uint32_t colour = largest[static_cast<std::size_t>(i)].second;
    for (const int shift : {16, 8, 0}) {
      EXPECT_TRUE(shown.contains(static_cast<int>((colour >> shift) & 0xFF)))
          << std::hex << colour << " is no colour of the palette's levels";
    }
  }
  // The picture fills its cells to the pixel, with no strip of the
  // terminal's own: the background's extent is the layout's cells.
  const std::uint32_t background = largest[0].second;
  int left = shot.width, right = -1, top = shot.height, bottom = -1;
  for (int y = 0; y < shot.height; ++y) {
    for (int x = 0; x < shot.width; ++x) {
      if (shot.At(x, y) != background) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  const int width = right - left + 1;
  const int height = bottom - top + 1;
  const TerminalSize size = ReportedSize();
  ASSERT_GT(size.cellWidthPx, 0);
  const PictureLayout layout =
      PlanLayout(ScreenMode::Vga640x480, 80, 30, size, PictureProtocol::Sixels);
  EXPECT_EQ(width, layout.columns * size.cellWidthPx) << width << " x " << height;
  EXPECT_EQ(height, layout.rows * size.cellHeightPx) << width << " x " << height;
  RecordProperty("pictureWidthPx", width);
  RecordProperty("pictureHeightPx", height);
}

INSTANTIATE_TEST_SUITE_P(
    Terminal, SixelTerminals,
    // xterm and mlterm at 80 x 30 cells: the picture down to the bottom
    // row, where a sixel that moved the cursor below it, or whose bands
    // began within that row, would scroll the screen.
    ::testing::Values(SixelCase{"Xterm", kXterm, kXtermArgs},
                      SixelCase{"Xterm80x30", kXterm, XtermArgs("80x30")},
                      SixelCase{"Mlterm", kMlterm, {"-g", "80x30+0+0", "-w", "16", "-e"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace prismatollo
