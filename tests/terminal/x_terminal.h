// A real terminal program on a private X server (Xvfb) for a test, with
// the game in it: where it runs, what size it reported to the game, and
// what the game said on standard error. Skipped where Xvfb is missing.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "host/terminal/terminal_layout.h"
#include "support/child_process.h"
#include "support/output_files.h"
#include "support/run_binary.h"
#include "support/xvfb.h"
#include "terminal/tmux_pane.h"
#include "terminal/x_screenshot.h"

namespace prismatollo::test {

inline constexpr const char* kXdotool = "/usr/bin/xdotool";

// Lines of a terminal's screen as one text, each ended by a line break.
inline std::string JoinedLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

class XTerminalTest : public ::testing::Test {
 protected:
  static constexpr int kScreenWidth = 1024;
  static constexpr int kScreenHeight = 768;

  void SetUp() override {
    if (!std::filesystem::exists(kXvfb)) GTEST_SKIP() << "needs " << kXvfb;
    dir_ = MakeTestDirectory("xterminal");
    StartServer();
  }

  void TearDown() override {
    using namespace std::chrono_literals;
    if (terminal_.pid() > 0) {
      terminal_.Signal(SIGTERM);
      terminal_.Wait(10s);
    }
    EndGameLeftBehind();
    if (server_.pid() > 0) {
      server_.Signal(SIGTERM);
      server_.Wait(10s);
    }
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }

  void StartServer() {
    const std::string screen =
        std::to_string(kScreenWidth) + "x" + std::to_string(kScreenHeight) + "x24";
    display_ = StartXvfb({"-screen", "0", screen, "-nolisten", "tcp"},
                         [this](const auto& all, int passFd, int passAs) {
                           ChildSettings settings;
                           settings.errFile = (dir_ / "xvfb.err").string();
                           settings.passFd = passFd;
                           settings.passAs = passAs;
                           return server_.Start(kXvfb, all, settings);
                         });
    ASSERT_FALSE(display_.empty()) << "Xvfb did not start";
  }

  // The game, once its terminal has ended, is given 10 s to end too, then
  // killed: under the sanitizers the leak check at its exit was seen to
  // spin on a whole core for good once its terminal had gone, slowing
  // every test after it.
  void EndGameLeftBehind() const {
    using namespace std::chrono_literals;
    std::ifstream file(dir_ / "game.pid");
    pid_t pid = 0;
    if (!(file >> pid) || pid <= 0) return;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (kill(pid, 0) == 0 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(20ms);
    if (kill(pid, 0) == 0) kill(pid, SIGKILL);
  }

  // Starts `terminal` with `args` and `environment` ("NAME=value" each),
  // then the game with `--host terminal --mute` and `gameArgs` through sh,
  // in the shell's place (its process number in game.pid); the size the
  // terminal reports, as the game reads it, is kept first.
  void StartGame(const char* terminal, std::vector<std::string> args,
                 const std::string& gameArgs = "--count-us 1",
                 const std::vector<std::string>& environment = {}) {
    StartShell(terminal, std::move(args),
               "echo $$ >game.pid; exec " + ShellQuote(PRISMATOLLO_BINARY) +
                   " --host terminal --mute " + gameArgs + " 2>game.err",
               environment);
  }

  // Starts `terminal` with `args` and `environment`, then `script` through
  // sh in the test's directory, the size the terminal reports kept first.
  void StartShell(const char* terminal, std::vector<std::string> args, const std::string& script,
                  const std::vector<std::string>& environment = {}) {
    ChildSettings settings;
    settings.workingDir = dir_.string();
    settings.setEnv = {"DISPLAY=" + display_, "COLORTERM=truecolor"};
    settings.setEnv.insert(settings.setEnv.end(), environment.begin(), environment.end());
    settings.errFile = (dir_ / "terminal.err").string();
    // A terminal sets its cells' size before its pixels' on a loaded
    // machine, and may pass through other pixel sizes on its way to its
    // font's: the size is read once it has both and has stood for 0.3 s,
    // or after 5 s as it is.
    const std::string reportSize =
        "python3 -c 'import fcntl, struct, termios, time\n"
        "size, stood = None, 0\n"
        "for _ in range(500):\n"
        "    now = struct.unpack(\"HHHH\", fcntl.ioctl(0, termios.TIOCGWINSZ, bytes(8)))\n"
        "    stood = stood + 1 if now == size else 0\n"
        "    size = now\n"
        "    if size[2] and size[3] and stood >= 30: break\n"
        "    time.sleep(0.01)\n"
        "print(*size)' >size.txt; ";
    args.insert(args.end(), {"sh", "-c", reportSize + script});
    ASSERT_TRUE(terminal_.Start(terminal, args, settings));
  }

  // The terminal's size as it reported it to the game; all 0 when it
  // reported none within a minute.
  TerminalSize ReportedSize() const {
    using namespace std::chrono_literals;
    if (!WaitForFile((dir_ / "size.txt").string(), 60s)) return TerminalSize{};
    std::istringstream words(ReadFileBytes((dir_ / "size.txt").string()));
    int rows = 0, columns = 0, widthPx = 0, heightPx = 0;
    words >> rows >> columns >> widthPx >> heightPx;
    return SizeFromWindow(columns, rows, widthPx, heightPx);
  }

  std::string GameErrors() const { return ReadFileBytes((dir_ / "game.err").string()); }

  // Types `key` (an xdotool key name) into the terminal.
  void TypeKey(const std::string& key) const {
    RunSettings settings;
    settings.setEnv = {"DISPLAY=" + display_};
    // No window manager: the window under the pointer has the keyboard.
    RunBinary(kXdotool, {"mousemove", "300", "300", "key", key}, settings);
  }

  // Types "1" once the game runs (the menu takes it, however long the
  // opening still takes: keys wait for it), then waits until the challenge
  // shows, and the screen once it stands; false when the challenge never
  // came within a minute. A "1" that reached the challenge too would raise
  // a level and redraw its whole picture while the screen was looked at,
  // so another is typed only when the screen has not moved for seconds
  // after the last.
  bool WaitForChallenge(ScreenPixels& shot) const {
    using namespace std::chrono_literals;
    constexpr auto kUnanswered = 5s;  // a key typed and nothing moved since
    bool found = false;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    const std::filesystem::path gamePid = dir_ / "game.pid";
    while (!std::filesystem::exists(gamePid) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(20ms);
    std::vector<std::uint32_t> lastSeen;
    auto lastMoved = std::chrono::steady_clock::now();
    bool typed = false;
    while (!found && std::chrono::steady_clock::now() < deadline) {
      if (!TakeScreenshot(display_, shot)) return false;
      for (int y = 0; y < shot.height && !found; y += 4)
        found = ChallengeDiscWidth(shot, y).has_value();
      if (found) break;
      const auto now = std::chrono::steady_clock::now();
      if (shot.rgb != lastSeen) {
        lastSeen = shot.rgb;
        lastMoved = now;
      }
      if (!typed || now - lastMoved >= kUnanswered) {
        TypeKey("1");
        typed = true;
        lastMoved = now;
      }
      std::this_thread::sleep_for(50ms);
    }
    // The screen once two screenshots in a row agree.
    if (found && !WaitUntilStill(shot, deadline)) return false;
    KeepScreenshot(shot);
    return found;
  }

  // Takes screenshots until two in a row agree, from `shot` on; false when
  // the server cannot be reached.
  bool WaitUntilStill(ScreenPixels& shot, std::chrono::steady_clock::time_point deadline) const {
    using namespace std::chrono_literals;
    ScreenPixels again;
    while (std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(100ms);
      if (!TakeScreenshot(display_, again)) return false;
      if (again.rgb == shot.rgb) return true;
      shot = again;
    }
    return true;
  }

  std::filesystem::path dir_;
  ChildProcess server_;
  ChildProcess terminal_;
  std::string display_;
};

}  // namespace prismatollo::test
