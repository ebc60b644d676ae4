// The terminal host in a real terminal (tmux): resizing, a terminal too
// small, ESC told apart from a sequence, bad surroundings, and the
// terminal given back as it was on every way out.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/run_binary.h"
#include "support/screen_test.h"
#include "support/table_cases.h"
#include "terminal/terminal_expect.h"
#include "terminal/tmux_pane.h"

namespace prismatollo {
namespace {

using test::operator<<;  // a table case prints as its name

namespace fs = std::filesystem;
using test::GameCommand;
using test::ShellQuote;
using test::TmuxPane;
using test::TwoCellText;

std::string ReadFile(const fs::path& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

bool ShowsLine(TmuxPane& pane, const std::string& text) {
  for (const std::string& line : pane.Lines()) {
    if (line.find(text) != std::string::npos) return true;
  }
  return false;
}

TEST(TerminalResize, ThePictureFollowsTheSizeAndATooSmallTerminalGetsOneLine) {
  TmuxPane pane(80, 30, GameCommand("--count-us 1"));
  ASSERT_TRUE(pane.started());
  ASSERT_TRUE(pane.WaitForText(TwoCellText("(1) Begin Challenge")));
  test::ScreenRig rig;
  rig.RunProgramFrom(Screen::IntroSequence);
  pane.Resize(132, 43);
  const std::vector<TerminalCell> large = test::ExpectedCells(rig.display(), 132, 43);
  ASSERT_TRUE(pane.WaitFor([&] { return test::Difference(pane.Cells(), large, 132, 43).empty(); }))
      << test::Difference(pane.Cells(), large, 132, 43) << "\n"
      << pane.Dump();
  pane.Resize(60, 20);
  ASSERT_TRUE(pane.WaitForText("Please make the terminal at least 80 x 25 (it is 60 x 20)"))
      << pane.Dump();
  EXPECT_EQ(pane.Lines().at(9).find("Please"), 1u);  // centred on the middle row
  pane.Resize(80, 30);
  ASSERT_TRUE(pane.WaitForText(TwoCellText("(1) Begin Challenge"))) << pane.Dump();
  EXPECT_FALSE(ShowsLine(pane, "Please make"));
}

TEST(TerminalResize, ATerminalTooSmallFromTheStartShowsThePictureOnceLargeEnough) {
  TmuxPane pane(79, 40, GameCommand("--count-us 1"));
  ASSERT_TRUE(pane.started());
  ASSERT_TRUE(pane.WaitForText("Please make the terminal at least 80 x 25 (it is 79 x 40)"));
  pane.Resize(80, 25);
  ASSERT_TRUE(pane.WaitForText(TwoCellText("(1) Begin Challenge"))) << pane.Dump();
  pane.SendKeys({"1"});  // the challenge needs 30 rows
  ASSERT_TRUE(pane.WaitForText("Please make the terminal at least 80 x 30 (it is 80 x 25)"));
}

// The challenge's background levels, read from a cell of background.
std::vector<int> BackgroundOf(TmuxPane& pane) {
  const test::PaneColour colour = pane.Cells()[15][10].background;  // left of the disc
  return {colour.red, colour.green, colour.blue};
}

TEST(TerminalKeys, EscapeAloneIsEscapeAndASequenceIsOneKey) {
  TmuxPane pane(80, 30, GameCommand("--count-us 1"));
  ASSERT_TRUE(pane.started());
  ASSERT_TRUE(pane.WaitForText(TwoCellText("(1) Begin Challenge")));
  pane.SendKeys({"1"});
  ASSERT_TRUE(pane.WaitFor([&] { return test::ChallengeLabelsShown(pane); })) << pane.Dump();
  std::vector<int> before = BackgroundOf(pane);
  // Home, all at once: one key the challenge ignores, not ESC, "[", "1" (blue
  // up) and "~". The red key after it shows it has been read.
  const bool redUp = before[0] < 255;
  pane.SendLiteral("\x1b[1~");
  pane.SendKeys({redUp ? "2" : "w"});
  ASSERT_TRUE(pane.WaitFor([&] { return BackgroundOf(pane)[0] != before[0]; })) << pane.Dump();
  std::vector<int> after = BackgroundOf(pane);
  EXPECT_EQ(after[2], before[2]) << "the Home key's bytes raised blue";
  EXPECT_EQ(after[1], before[1]);
  // ESC alone, then after a pause well past the wait for a sequence, the
  // same bytes: now they are keys of their own, and "1" raises blue.
  before = after;
  const bool blueUp = before[2] < 255;
  pane.SendKeys({"Escape"});
  // The pause is what is tested: ten times the host's wait for the rest of
  // a sequence.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  pane.SendLiteral(blueUp ? "[1~" : "[q~");
  ASSERT_TRUE(pane.WaitFor([&] { return BackgroundOf(pane)[2] != before[2]; })) << pane.Dump();
  EXPECT_EQ(BackgroundOf(pane)[0], before[0]);
}

TEST(TerminalSurroundings, NotATerminalOrADumbOneGetsOneLineAndStatus1) {
  const test::RunResult run = test::RunPrismatollo({"--host", "terminal"});
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  EXPECT_NE(run.err.find("--host headless"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("--host window"), std::string::npos) << run.err;
  EXPECT_TRUE(run.err.starts_with("prismatollo: ")) << run.err;

  TmuxPane pane(
      80, 30,
      "env TERM=dumb " + ShellQuote(PRISMATOLLO_BINARY) + " --host terminal; echo \"status $?\"");
  ASSERT_TRUE(pane.started());
  ASSERT_TRUE(pane.WaitForText("status 1")) << pane.Dump();
  EXPECT_NE(pane.History().find("prismatollo: this terminal cannot show the game (TERM is dumb or "
                                "unset); use --host headless or --host window\nstatus 1"),
            std::string::npos)
      << pane.History();
}

// Ways out of a run, and what each one's status is.
struct WayOut {
  const char* name;
  int status;
};

class TerminalRestore : public ::testing::TestWithParam<WayOut> {
 protected:
  void SetUp() override {
    dir_ = test::MakeTestDirectory("terminal");
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override {
    // Only the directory made for this test, never anything around it.
    if (!dir_.empty() && dir_.filename().string().starts_with("prismatollo-terminal-")) {
      fs::remove_all(dir_);
    }
  }
  fs::path dir_;
};

TEST_P(TerminalRestore, TheTerminalIsGivenBackAsItWasFound) {
  const WayOut& way = GetParam();
  const std::string name = way.name;
  const std::string d = ShellQuote(dir_.string());
  std::string arguments = "--count-us 1";
  if (name == "FatalError") arguments += " --printer /dev/full";  // a printer out of paper
  // The shell notes the settings, runs the game as its own process (its pid
  // noted for the signals), then notes them again and says it is back.
  const std::string command =
      "cd " + d + " && stty -a > before && sh -c 'echo $$ > pid; exec " + GameCommand(arguments) +
      "'; echo $? > status; stty -a > after; echo prompt back; exec sleep 600";
  TmuxPane pane(80, 30, command);
  ASSERT_TRUE(pane.started());
  ASSERT_TRUE(pane.WaitForText(TwoCellText("(1) Begin Challenge"))) << pane.Dump();
  const std::string pidText = ReadFile(dir_ / "pid");
  ASSERT_FALSE(pidText.empty());
  const pid_t pid = std::stoi(pidText);
  ASSERT_GT(pid, 1);  // the game's own process, never a group
  if (name == "End") {
    pane.SendKeys({"3"});
    ASSERT_TRUE(pane.WaitForText("< Any key to exit >"));
    pane.SendKeys({"q"});
  } else if (name == "FatalError") {
    pane.SendKeys({"3"});
    ASSERT_TRUE(pane.WaitForText("< Any key to exit >"));
    pane.SendKeys({"d"});
    ASSERT_TRUE(pane.WaitForText("Hit any key to return to system")) << pane.Dump();
    EXPECT_TRUE(ShowsLine(pane, "Out of paper in module PRISMATO at address")) << pane.Dump();
    // Keys typed during the report's short pause are dropped: type until one
    // is taken.
    pane.WaitFor([&] {
      pane.SendKeys({"Enter"});
      return pane.WaitForText("prompt back", 200);
    });
  } else if (name == "CtrlC") {
    pane.SendKeys({"C-c"});
  } else {
    // SIGSEGV stands for a crash: the handler gives the terminal back and
    // lets the signal end the process.
    kill(pid, name == "Sigterm" ? SIGTERM : name == "Sighup" ? SIGHUP : SIGSEGV);
  }
  ASSERT_TRUE(pane.WaitForText("prompt back")) << pane.Dump();
  EXPECT_EQ(ReadFile(dir_ / "status"), std::to_string(way.status) + "\n");
  EXPECT_EQ(ReadFile(dir_ / "after"), ReadFile(dir_ / "before"));
  // Off the alternate screen, with nothing of the game's left in sight.
  EXPECT_FALSE(ShowsLine(pane, TwoCellText("Main Menu"))) << pane.Dump();
}

INSTANTIATE_TEST_SUITE_P(Terminal, TerminalRestore,
                         ::testing::Values(WayOut{"End", 0}, WayOut{"FatalError", 27},
                                           WayOut{"Sigterm", 128 + SIGTERM},
                                           WayOut{"Sighup", 128 + SIGHUP},
                                           WayOut{"CtrlC", 128 + SIGINT},
                                           WayOut{"Crash", 128 + SIGSEGV}),
                         test::CaseName());

}  // namespace
}  // namespace prismatollo
