// Runs cut short in real terminals on a private Xvfb. On a slow link:
// Debian's mlterm (sixels) and kitty (kitty pictures) show the game behind
// a relay that passes its output on at 250 KB/s, as a thin remote line
// does, and each run is ended (SIGINT, SIGTERM, Ctrl+C typed) while its
// pictures are on their way, in the intro and on the menu; after each the
// terminal still works: the shell's line after the run shows (found in a
// screenshot by its colour), and a line typed reaches the shell. In Debian's xterm: two quick
// SIGTERMs at 300 x 100 leave the terminal as found, run after run.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "host/terminal/terminal_output.h"
#include "support/child_process.h"
#include "support/output_files.h"
#include "terminal/kitty_remote.h"
#include "terminal/quick_signals.h"
#include "terminal/tmux_pane.h"
#include "terminal/x_screenshot.h"
#include "terminal/x_terminal.h"

namespace prismatollo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* kMlterm = "/usr/bin/mlterm";
constexpr const char* kXterm = "/usr/bin/xterm";
constexpr auto kEnough = 60s;  // far longer than it takes on a loaded machine

constexpr int kLinkBytesPerSecond = 250'000;
constexpr int kLinkInFlightBytes = 64 * 1024;

// Where a run is cut short, and how.
enum class Where { Intro, Menu };
enum class How { Sigint, Sigterm, CtrlC };

struct Cut {
  Where where;
  How how;
};

// Every way, in the intro (one pause count of 250 microseconds, so that it
// lasts long) and on the menu (1 microsecond: the intro is over at once).
constexpr Cut kCuts[] = {{Where::Intro, How::Sigint}, {Where::Intro, How::Sigterm},
                         {Where::Intro, How::CtrlC},  {Where::Menu, How::Sigint},
                         {Where::Menu, How::Sigterm}, {Where::Menu, How::CtrlC}};

// The menu's words, as its 40-column text is sent (two cells a character).
constexpr char kMenuSent[] = "B e g i n";
// Picture strings the intro has sent before its link stalls.
constexpr int kIntroPictures = 3;
// While the link is stalled the game is made to draw its whole screen
// again and again (a SIGCONT says the screen may show anything), until the
// frames behind the picture fill the pseudo-terminal and the last is
// still being written when the run is cut short.
constexpr int kRedraws = 25;
constexpr auto kRedrawEvery = 40ms;

int StatusOf(How how) {
  return 128 + (how == How::Sigterm ? SIGTERM : SIGINT);
}

// Colour `index` of the 256-colour palette's 6 x 6 x 6 cube, which the
// terminals here show exactly (some round 24-bit colours once they have
// many of them).
std::uint32_t CubeColour(int index) {
  const auto level = [](int step) { return step == 0 ? 0 : 55 + 40 * step; };
  const int cube = index - 16;
  return static_cast<std::uint32_t>(level(cube / 36) << 16 | level(cube / 6 % 6) << 8 |
                                    level(cube % 6));
}

// After run N the shell writes "after N" on cube colour 16 + N, reads a
// line and writes "typed LINE" on cube colour 124 + N, so that a
// screenshot finds each as surely as the screen's text does.
int AfterColour(int run) {
  return 16 + run;
}
int TypedColour(int run) {
  return 124 + run;
}
std::string TypedLine(int run) {
  return std::to_string(100 + run);
}

// How many picture strings (DCS or APC) `sent` opens.
int PictureStrings(std::string_view sent) {
  int count = 0;
  for (std::size_t at = sent.find('\x1B'); at != std::string_view::npos && at + 1 < sent.size();
       at = sent.find('\x1B', at + 1)) {
    count += sent[at + 1] == 'P' || sent[at + 1] == '_' ? 1 : 0;
  }
  return count;
}

// Whether the terminal was inside a picture string when the game's
// give-back reached it: what it was sent before the leave sequence (and
// before the terminator right in front of it, the give-back's own) leaves
// one open.
bool InAPictureAtTheGiveBack(std::string_view sent) {
  constexpr std::string_view kTerminator = "\x1B\\";
  std::size_t giveBack = sent.rfind("\x1B[0m\x1B[?7h\x1B[?25h");
  if (giveBack == std::string_view::npos) return false;
  if (sent.substr(0, giveBack).ends_with(kTerminator)) giveBack -= kTerminator.size();
  PictureStringTracker tracker;
  tracker.Track(sent.substr(0, giveBack));
  return tracker.open();
}

// The file a run's shell writes in the test's directory: NAME.RUN.
std::string RunFile(const fs::path& dir, const std::string& name, int run) {
  return (dir / (name + "." + std::to_string(run))).string();
}

bool WaitFor(const std::function<bool()>& condition) {
  const Clock::time_point deadline = Clock::now() + kEnough;
  while (Clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

class SlowLinkTerminal : public test::XTerminalTest {
 protected:
  explicit SlowLinkTerminal(const char* program) : program_(program) {}

  void SetUp() override {
    for (const char* needed : {program_, test::kXdotool}) {
      if (!fs::exists(needed)) GTEST_SKIP() << "needs " << needed;
    }
    XTerminalTest::SetUp();
  }

  void CutRunsShort();

  std::string Socket() const { return "unix:" + (dir_ / "kitty.socket").string(); }

  std::vector<std::string> TerminalArgs() const {
    if (program_ == std::string_view(test::kKitty)) return test::KittyArgs(Socket());
    return {"-g", "80x30+0+0", "-w", "16", "-e"};
  }

  // The shell in the terminal: each run behind the relay, its status kept,
  // a line after it, then a line read, kept and written back; the next run
  // once the test has seen it.
  static std::string Script() {
    std::string counts;
    for (const Cut& cut : kCuts) counts += cut.where == Where::Intro ? " 250" : " 1";
    return "n=0; for count in" + counts + "; do n=$((n + 1)); " +
           test::ShellQuote(PRISMATOLLO_SLOW_LINK_RELAY) + " " +
           std::to_string(kLinkBytesPerSecond) + " " + std::to_string(kLinkInFlightBytes) +
           " sent.$n pid.$n -- " + test::ShellQuote(PRISMATOLLO_BINARY) +
           " --host terminal --mute --count-us $count 2>>game.err; echo $? >status.$n; "
           "printf '\\033[48;5;%dmafter %d\\033[0m\\n' $((16 + n)) $n; "
           "read -r line; echo \"$line\" >line.$n; "
           "printf '\\033[48;5;%dmtyped %s\\033[0m\\n' $((124 + n)) \"$line\"; "
           "while [ ! -e next.$n ]; do sleep 0.05; done; done; exec sleep 600";
  }

  // Whether the terminal shows the line on the cube colour `colour`, which
  // only that line has.
  bool Shows(int colour) const {
    test::ScreenPixels shot;
    if (!test::TakeScreenshot(display_, shot)) return false;
    constexpr int kAFewCells = 400;  // pixels; a cell here is some 8 x 16
    const std::uint32_t wanted = CubeColour(colour);
    int found = 0;
    for (const std::uint32_t pixel : shot.rgb) found += pixel == wanted ? 1 : 0;
    return found >= kAFewCells;
  }

  // Where a run stands when its end never showed: the game's and the
  // relay's processes, the status the shell kept, the last bytes sent and
  // what the terminal said.
  std::string WhereRunStands(int run, pid_t game, pid_t relay) const {
    const std::string status = RunFile(dir_, "status", run);
    std::string text = "status." + std::to_string(run) + ": " +
                       (fs::exists(status) ? test::ReadFileBytes(status) : "none\n");
    text += "game " + test::DescribeProcess(game) + "relay " + test::DescribeProcess(relay);
    const std::string sent = test::ReadFileBytes(RunFile(dir_, "sent", run));
    std::string last;
    for (const char c : sent.substr(sent.size() > 120 ? sent.size() - 120 : 0)) {
      last += c == '\x1B' ? std::string("ESC") : std::string(1, c);
    }
    text += std::to_string(sent.size()) + " bytes sent, the last: " + last + "\n";
    text += "the terminal said: " + test::ReadFileBytes((dir_ / "terminal.err").string());
    if (program_ == std::string_view(test::kKitty)) {
      text += "kitty shows:\n" + test::JoinedLines(test::KittyScreenText(Socket()));
    }
    return text + "the game said: " + GameErrors();
  }

  // `text` and Return, typed into the terminal.
  void TypeLine(const std::string& text) const {
    for (const char c : text) TypeKey(std::string(1, c));
    TypeKey("Return");
  }

  const char* const program_;
};

class SlowLinkMlterm : public SlowLinkTerminal {
 protected:
  SlowLinkMlterm() : SlowLinkTerminal(kMlterm) {}
};

class SlowLinkKitty : public SlowLinkTerminal {
 protected:
  SlowLinkKitty() : SlowLinkTerminal(test::kKitty) {}
};

// The link stalls some bytes into a picture (in the intro, and on the menu
// as it is drawn again after a SIGCONT), then the run is cut short: the
// terminal is given back behind the picture's start, and whatever the
// link still carries of it.
void SlowLinkTerminal::CutRunsShort() {
  ASSERT_NO_FATAL_FAILURE(StartShell(program_, TerminalArgs(), Script()));
  int run = 0;
  int cutInAPicture = 0;
  for (const Cut& cut : kCuts) {
    ++run;
    SCOPED_TRACE("run " + std::to_string(run));
    ASSERT_TRUE(test::WaitForFile(RunFile(dir_, "pid", run), kEnough)) << GameErrors();
    pid_t game = 0;
    pid_t relay = 0;
    std::istringstream(test::ReadFileBytes(RunFile(dir_, "pid", run))) >> game >> relay;
    ASSERT_GT(game, 1);
    ASSERT_GT(relay, 1);
    const auto sent = [&] { return test::ReadFileBytes(RunFile(dir_, "sent", run)); };
    if (cut.where == Where::Intro) {
      ASSERT_TRUE(WaitFor([&] { return PictureStrings(sent()) >= kIntroPictures; }))
          << GameErrors();
      kill(relay, SIGUSR1);
    } else {
      ASSERT_TRUE(WaitFor([&] { return sent().find(kMenuSent) != std::string::npos; }))
          << GameErrors();
      kill(relay, SIGUSR1);
      kill(game, SIGCONT);  // the whole screen drawn again
    }
    const std::string heldNote = RunFile(dir_, "pid", run) + ".held";
    ASSERT_TRUE(test::WaitForFile(heldNote, kEnough)) << "the link never stalled in a picture";
    for (int redraw = 0; redraw < kRedraws; ++redraw) {
      kill(game, SIGCONT);
      std::this_thread::sleep_for(kRedrawEvery);
    }
    if (cut.how == How::CtrlC) {
      TypeKey("ctrl+c");
    } else {
      kill(game, cut.how == How::Sigterm ? SIGTERM : SIGINT);
    }
    // The shell's line after the run shows: the terminal reads text again,
    // off the game's screen.
    const std::string after = "after " + std::to_string(run);
    ASSERT_TRUE(WaitFor([&] { return Shows(AfterColour(run)); }))
        << "the terminal shows no \"" << after << "\" after the run\n"
        << WhereRunStands(run, game, relay);
    EXPECT_EQ(test::ReadFileBytes(RunFile(dir_, "status", run)),
              std::to_string(StatusOf(cut.how)) + "\n");
    if (InAPictureAtTheGiveBack(test::ReadFileBytes(RunFile(dir_, "sent", run)))) ++cutInAPicture;
    // A line typed reaches the shell, which writes it back.
    TypeLine(TypedLine(run));
    ASSERT_TRUE(WaitFor([&] { return Shows(TypedColour(run)); })) << "the typed line never showed";
    EXPECT_EQ(test::ReadFileBytes(RunFile(dir_, "line", run)), TypedLine(run) + "\n");
    std::ofstream(RunFile(dir_, "next", run)) << "go\n";
  }
  // How many runs left the terminal inside a picture when the give-back
  // came (what it still reads of the dropped frames ends anywhere: about
  // every other run in kitty, most in mlterm), for the record.
  RecordProperty("cutInAPicture", cutInAPicture);
}

// mlterm's sixels.
TEST_F(SlowLinkMlterm, ARunCutShortMidPictureLeavesTheTerminalWorking) {
  CutRunsShort();
}

// kitty's pictures: before the give-back closed a picture behind dropped
// output, kitty showed nothing after a run ended on the menu with status
// 130.
TEST_F(SlowLinkKitty, ARunCutShortMidPictureLeavesTheTerminalWorking) {
  CutRunsShort();
}

// What xterm says of the alternate screen (1049) and the cursor (25), asked
// with DECRQM on the terminal: "ESC [ ? 1049 ; 2 $ y" is off, "; 1" on.
constexpr char kAskModes[] = R"(import os
import select
import termios
import tty

tty_fd = os.open("/dev/tty", os.O_RDWR)
found = termios.tcgetattr(tty_fd)
tty.setraw(tty_fd)
os.write(tty_fd, b"\033[?1049$p\033[?25$p")
answer = b""
while answer.count(b"$y") < 2 and select.select([tty_fd], [], [], 10)[0]:
    answer += os.read(tty_fd, 64)
termios.tcsetattr(tty_fd, termios.TCSADRAIN, found)
os.write(1, answer)
)";

constexpr int kQuickSigtermRuns = 20;

class XtermTwoSigterms : public test::XTerminalTest {
 protected:
  void SetUp() override {
    if (!fs::exists(kXterm)) GTEST_SKIP() << "needs " << kXterm;
    XTerminalTest::SetUp();
  }
};

// Two SIGTERMs one right after the other (or a few milliseconds apart),
// run after run in one xterm of 300 x 100 cells, each somewhere else in
// the intro: each time the terminal's modes are as found, and xterm itself
// says it is on the main screen with the cursor shown, as before the first
// run.
TEST_F(XtermTwoSigterms, TwoQuickSigtermsAt300x100LeaveXtermAsFoundEveryTime) {
  std::ofstream(dir_ / "ask_modes.py") << kAskModes;
  const std::string ask = "python3 ask_modes.py";
  const std::string script =
      "stty -a >before; " + ask + " >modes.0; n=0; while [ $n -lt " +
      std::to_string(kQuickSigtermRuns) +
      " ]; do n=$((n + 1)); sh -c 'echo $$ >pid.new; mv pid.new pid.'$n'; exec \"$0\" --host "
      "terminal --mute 2>>game.err' " +
      test::ShellQuote(PRISMATOLLO_BINARY) + "; echo $? >status.$n; stty -a >after.$n; " + ask +
      " >modes.new; mv modes.new modes.$n; done; exec sleep 600";
  ASSERT_NO_FATAL_FAILURE(StartShell(
      kXterm, {"-fa", "DejaVu Sans Mono", "-fs", "4", "-geometry", "300x100+0+0", "-e"}, script));
  const TerminalSize size = ReportedSize();
  ASSERT_EQ(size.columns, 300);
  ASSERT_EQ(size.rows, 100);
  ASSERT_TRUE(test::WaitForFile(RunFile(dir_, "modes", 0), kEnough));
  const std::string found = test::ReadFileBytes(RunFile(dir_, "modes", 0));
  ASSERT_EQ(found, "\x1B[?1049;2$y\x1B[?25;1$y");
  const std::string before = test::ReadFileBytes((dir_ / "before").string());
  int givenBack = 0;
  for (int run = 1; run <= kQuickSigtermRuns; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    ASSERT_TRUE(test::WaitForFile(RunFile(dir_, "pid", run), kEnough)) << GameErrors();
    const pid_t game = std::stoi(test::ReadFileBytes(RunFile(dir_, "pid", run)));
    ASSERT_GT(game, 1);
    // Somewhere in the game's start or its intro, a different place each run.
    std::this_thread::sleep_for(std::chrono::milliseconds(100 + 25 * run));
    test::TwoSigterms(game, test::SecondSigtermGap(run));
    ASSERT_TRUE(test::WaitForFile(RunFile(dir_, "modes", run), kEnough)) << GameErrors();
    EXPECT_EQ(test::ReadFileBytes(RunFile(dir_, "status", run)),
              std::to_string(128 + SIGTERM) + "\n");
    const bool modes = test::ReadFileBytes(RunFile(dir_, "after", run)) == before;
    const bool screen = test::ReadFileBytes(RunFile(dir_, "modes", run)) == found;
    EXPECT_TRUE(modes) << "the terminal's modes changed";
    EXPECT_TRUE(screen) << "xterm says " << test::ReadFileBytes(RunFile(dir_, "modes", run));
    if (modes && screen) ++givenBack;
  }
  EXPECT_EQ(givenBack, kQuickSigtermRuns);
}

}  // namespace
}  // namespace prismatollo
