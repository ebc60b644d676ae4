// Every screen in Debian's xterm as a VT340 at exactly 80 x 30 cells, the
// size whose picture reaches down through the bottom row: the opening's
// screens, the menu, the help page and the menu again pixel for pixel as
// the headless host draws them (the text cells aside, which xterm draws in
// its font), and the challenge and its verdict filling their cells to the
// pixel; and the menu and the help page at 80 x 25 in smaller cells, where
// they reach the bottom row. A screen scrolled by one row fails them.
// Skipped where Xvfb, xterm or xdotool is missing.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "host/terminal/terminal_layout.h"
#include "platform/display.h"
#include "screens/screen.h"
#include "support/screen_test.h"
#include "terminal/x_screenshot.h"
#include "terminal/x_terminal.h"

namespace prismatollo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::PictureCheck;
using test::ScreenPixels;
using test::SixelScreen;

constexpr const char* kXterm = "/usr/bin/xterm";
constexpr auto kEnough = 60s;  // far longer than it takes on a loaded machine
// xterm's own background: a colour no palette level shows, so that a pixel
// the picture left uncovered shows as one.
constexpr std::uint32_t kOwnBackground = 0x12FE34;
// The opening's holds stand 9000 and 10000 counts: 1.4 and 1.6 s here.
constexpr const char* kGameArgs = "--count-us 160";

// xterm as a VT340 with 256 colour registers, `geometry` cells of DejaVu
// Sans Mono at `points`, its text area from the screen's top left (no
// borders).
std::vector<std::string> XtermArgs(const std::string& geometry, const std::string& points) {
  return {"-ti",       "vt340",
          "-xrm",      "XTerm*numColorRegisters: 256",
          "-fa",       "DejaVu Sans Mono",
          "-fs",       points,
          "-b",        "0",
          "-bw",       "0",
          "-bg",       "#12fe34",
          "-geometry", geometry + "+0+0",
          "-e"};
}

// The screen at the end of a headless run from the opening with `keys`.
SixelScreen Expected(const std::string& keys, TerminalSize size) {
  test::ScreenRig rig(keys);
  rig.RunProgramFrom(Screen::IntroSequence);
  return test::ExpectedSixelScreen(rig.display(), size);
}

class SixelScreens : public test::XTerminalTest {
 protected:
  void SetUp() override {
    if (!fs::exists(kXterm) || !fs::exists(test::kXdotool)) {
      GTEST_SKIP() << "needs xterm and xdotool";
    }
    XTerminalTest::SetUp();
  }

  // Waits until xterm shows `expected`; the last check when it never does.
  PictureCheck WaitFor(const SixelScreen& expected) {
    PictureCheck check;
    ScreenPixels shot;
    const auto deadline = std::chrono::steady_clock::now() + kEnough;
    while (std::chrono::steady_clock::now() < deadline && test::TakeScreenshot(display_, shot)) {
      check = test::CheckPicture(shot, expected, kOwnBackground);
      if (check == PictureCheck{}) break;
      std::this_thread::sleep_for(30ms);
    }
    test::KeepScreenshot(shot);
    return check;
  }
};

std::string Describe(const PictureCheck& check) {
  return std::to_string(check.differing) + " pixels differ, " + std::to_string(check.uncovered) +
         " uncovered";
}

TEST_F(SixelScreens, EveryScreenFillsItsCellsToThePixelAt80x30) {
  // DejaVu Sans Mono at 11 points: cells of 9 x 19 pixels.
  constexpr TerminalSize kSize{80, 30, 9, 19};
  // The grey frame, the two jokes and the menu, one after the other, worked
  // out before the game starts: worked out after, on a busy machine, they
  // could take longer than the first stands.
  std::vector<SixelScreen> holds;
  test::ForEachOpeningHold(
      [&](const Display& display) { holds.push_back(test::ExpectedSixelScreen(display, kSize)); });
  ASSERT_NO_FATAL_FAILURE(StartGame(kXterm, XtermArgs("80x30", "11"), kGameArgs));
  const TerminalSize size = ReportedSize();
  ASSERT_EQ(size, kSize);
  ASSERT_EQ(holds.size(), 4u);
  EXPECT_EQ(holds[0].layout.rows, 30) << "the frame reaches the bottom row";
  for (std::size_t i = 0; i < holds.size(); ++i) {
    const PictureCheck check = WaitFor(holds[i]);
    ASSERT_EQ(check, PictureCheck{}) << "opening screen " << i << ": " << Describe(check) << "\n"
                                     << GameErrors();
  }
  // The help page, and the menu again.
  TypeKey("2");
  PictureCheck check = WaitFor(Expected("2", size));
  ASSERT_EQ(check, PictureCheck{}) << "help: " << Describe(check);
  TypeKey("x");
  check = WaitFor(Expected("2 x", size));
  ASSERT_EQ(check, PictureCheck{}) << "menu: " << Describe(check);
  // The challenge and its verdict, in colours of their own: every pixel of
  // the picture's cells drawn.
  ScreenPixels shot;
  ASSERT_TRUE(WaitForChallenge(shot)) << GameErrors();
  SixelScreen whole;
  whole.size = size;
  whole.layout = PlanLayout(ScreenMode::Vga640x480, 80, 30, size, PictureProtocol::Sixels);
  whole.frame.width = 640;
  whole.frame.height = 480;
  whole.frame.pixels.assign(640 * 480, 0);
  whole.cells.assign(80 * 30, TerminalCell{});  // all text: only the covering is checked
  EXPECT_EQ(test::CheckPicture(shot, whole, kOwnBackground).uncovered, 0) << "challenge";
  const ScreenPixels challenge = shot;
  TypeKey("Return");
  const auto deadline = std::chrono::steady_clock::now() + kEnough;
  while (std::chrono::steady_clock::now() < deadline && shot.rgb == challenge.rgb) {
    std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(test::TakeScreenshot(display_, shot));
  }
  ASSERT_NE(shot.rgb, challenge.rgb) << "no verdict";
  ASSERT_TRUE(WaitUntilStill(shot, deadline));
  test::KeepScreenshot(shot);
  EXPECT_EQ(test::CheckPicture(shot, whole, kOwnBackground).uncovered, 0) << "verdict";
}

// 80 x 25 cells of 7 x 14 pixels: the menu and the help page (320 x 200,
// two columns and one row a text cell) reach down through the bottom row.
TEST_F(SixelScreens, TheMenuAndHelpFillTheirCellsToThePixelAt80x25InSmallCells) {
  ASSERT_NO_FATAL_FAILURE(StartGame(kXterm, XtermArgs("80x25", "8")));
  const TerminalSize size = ReportedSize();
  ASSERT_EQ(size, (TerminalSize{80, 25, 7, 14}));
  const SixelScreen menu = Expected("", size);
  ASSERT_EQ(menu.layout.top + menu.layout.rows, 25);
  PictureCheck check = WaitFor(menu);
  ASSERT_EQ(check, PictureCheck{}) << "menu: " << Describe(check) << "\n" << GameErrors();
  TypeKey("2");
  check = WaitFor(Expected("2", size));
  ASSERT_EQ(check, PictureCheck{}) << "help: " << Describe(check);
}

}  // namespace
}  // namespace prismatollo
