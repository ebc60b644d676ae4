// A private X server (Xvfb) for tests of the built program in a window:
// the server, the program started on it with its trace, xdotool, and the
// trace read back, so a test waits for what it needs instead of sleeping.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/exit_statuses.h"
#include "support/output_files.h"
#include "support/run_binary.h"
#include "support/sanitized.h"
#include "support/xvfb.h"

extern char** environ;

namespace prismatollo::test {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

inline constexpr const char* kXdotool = "/usr/bin/xdotool";
inline constexpr const char* kWindowTitle = "Prismatollo";
// How long a step of the program may take on a loaded machine before the
// test gives up on it.
inline constexpr auto kStepLimit = 30s;

inline std::string ReadAll(const fs::path& path) {
  return ReadFileBytes(path.string());
}

// The environment of this process with `set` entries put in and `unset`
// names taken out.
inline std::vector<std::string> Environment(const std::vector<std::string>& set,
                                            const std::vector<std::string>& unset) {
  auto nameOf = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
  std::vector<std::string> names = unset;
  for (const std::string& entry : set) names.push_back(nameOf(entry));
  std::vector<std::string> result;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    bool dropped = false;
    for (const std::string& name : names) dropped = dropped || nameOf(*entry) == name;
    if (!dropped) result.emplace_back(*entry);
  }
  result.insert(result.end(), set.begin(), set.end());
  return result;
}

inline std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& text : strings) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// A child process that the test starts and must see ending; killed if the
// test gives up on it.
class Child {
 public:
  Child() = default;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() { Kill(); }

  // Starts `argv` with its output in files and, when `pipeEnd` is given,
  // that descriptor as its `asFd`. False when it cannot be started.
  bool Start(std::vector<std::string> argv, std::vector<std::string> environment,
             const fs::path& out, const fs::path& err, int pipeEnd = -1, int asFd = -1) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (pipeEnd >= 0) posix_spawn_file_actions_adddup2(&actions, pipeEnd, asFd);
    std::vector<char*> args = Pointers(argv);
    std::vector<char*> env = Pointers(environment);
    const int error =
        posix_spawn(&pid_, argv[0].c_str(), &actions, nullptr, args.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) pid_ = -1;
    return error == 0;
  }

  // The exit status (128 + signal when killed) once it has ended within
  // `limit`, else nullopt.
  std::optional<int> WaitFor(Clock::duration limit) {
    const auto deadline = Clock::now() + limit;
    while (pid_ > 0) {
      int status = 0;
      const pid_t reaped = waitpid(pid_, &status, WNOHANG);
      if (reaped == pid_) {
        pid_ = -1;
        if (WIFEXITED(status)) return WEXITSTATUS(status);
        if (WIFSIGNALED(status)) return kSignalStatusBase + WTERMSIG(status);
        return std::nullopt;
      }
      if (reaped < 0 && errno != EINTR) return std::nullopt;
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) return std::nullopt;
      // The process's descriptor becomes readable the moment it ends.
      const int pidFd = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
      if (pidFd >= 0) {
        pollfd ended{pidFd, POLLIN, 0};
        poll(&ended, 1, static_cast<int>(left.count()));
        close(pidFd);
      } else {
        std::this_thread::sleep_for(1ms);
      }
    }
    return std::nullopt;
  }

  void Signal(int signo) const {
    if (pid_ > 0) kill(pid_, signo);
  }

  void Kill() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
  }

  bool running() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

  // Whether it has ended, without reaping it.
  bool Exited() const {
    siginfo_t info{};
    return pid_ > 0 &&
           waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == pid_;
  }

 private:
  pid_t pid_ = -1;
};

// One line of the program's trace: a word, a time, and for a wait the time
// it lasts until.
struct TraceEntry {
  std::string word;
  std::int64_t fromUs = 0;
  std::int64_t untilUs = 0;
};

// The whole lines written so far: one still being written counts once whole.
inline std::vector<TraceEntry> ReadTrace(const fs::path& path) {
  std::string text = ReadAll(path);
  text.erase(text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1);
  std::vector<TraceEntry> entries;
  for (const std::string& line : Lines(text)) {
    std::istringstream words(line);
    TraceEntry entry;
    words >> entry.word >> entry.fromUs >> entry.untilUs;
    entries.push_back(entry);
  }
  return entries;
}

#ifdef PRISMATOLLO_BINARY
class XSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(kXvfb) || !fs::exists(kXdotool)) GTEST_SKIP() << "needs Xvfb and xdotool";
    dir_ = MakeTestDirectory("window");
    StartServer();
  }

  void TearDown() override {
    program_.Kill();
    server_.Signal(SIGTERM);
    if (!server_.WaitFor(5s)) server_.Kill();
    if (!dir_.empty()) fs::remove_all(dir_);
  }

  // A private X server on a display number it picks itself.
  void StartServer() {
    display_ = StartXvfb({"-screen", "0", screen_, "-nolisten", "tcp", "-noreset"},
                         [this](const auto& args, int passFd, int passAs) {
                           std::vector<std::string> argv = {kXvfb};
                           argv.insert(argv.end(), args.begin(), args.end());
                           return server_.Start(argv, Environment({}, {}), dir_ / "xvfb.out",
                                                dir_ / "xvfb.err", passFd, passAs);
                         });
    ASSERT_FALSE(display_.empty()) << "Xvfb did not start: " << ReadAll(dir_ / "xvfb.err");
  }

  // Starts the program in a window on the private server, with its trace
  // in trace.txt and LPT1 printing to `printer` (lpt1.txt when empty).
  void StartProgram(const std::vector<std::string>& args, const std::string& audioDriver,
                    const std::string& printer = "") {
    StartProgramAs(program_, "", args, audioDriver, {}, {}, printer);
  }

  // The same as `child`, with its files (NAME-trace.txt, NAME-out.txt,
  // NAME-err.txt; without the prefix when `name` is empty) of its own, and
  // `setEnv` ("NAME=value") put in and `unsetEnv` taken out of its
  // environment.
  void StartProgramAs(Child& child, const std::string& name, const std::vector<std::string>& args,
                      const std::string& audioDriver, const std::vector<std::string>& setEnv,
                      const std::vector<std::string>& unsetEnv, const std::string& printer = "") {
    const std::string prefix = name.empty() ? "" : name + "-";
    std::vector<std::string> argv = {PRISMATOLLO_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.push_back("--printer");
    argv.push_back(printer.empty() ? (dir_ / (prefix + "lpt1.txt")).string() : printer);
    fs::remove(dir_ / (prefix + "trace.txt"));
    argv.push_back("--trace");
    argv.push_back((dir_ / (prefix + "trace.txt")).string());
    // What the window remembers between runs stays in the test's folder.
    std::vector<std::string> environment = {"DISPLAY=" + display_, "SDL_AUDIODRIVER=" + audioDriver,
                                            "XDG_STATE_HOME=" + (dir_ / "state").string()};
#ifdef PRISMATOLLO_SANITIZED
    // The leak check at the end sees the system's libraries too. Mesa's GL
    // driver leaks and is unloaded before the check, so its leaks cannot be
    // told apart by name: draw without GL. D-Bus keeps a buffer for good.
    const fs::path suppressions = dir_ / "lsan.supp";
    std::ofstream(suppressions) << "leak:libdbus-1.so\n";
    environment.insert(environment.end(),
                       {"SDL_RENDER_DRIVER=software", "SDL_FRAMEBUFFER_ACCELERATION=0",
                        "LSAN_OPTIONS=print_suppressions=0:suppressions=" + suppressions.string()});
#endif
    for (const std::string& entry : setEnv) {
      const std::string name = entry.substr(0, entry.find('=') + 1);
      std::erase_if(environment, [&name](const std::string& had) { return had.starts_with(name); });
      environment.push_back(entry);
    }
    std::vector<std::string> removed = {"WAYLAND_DISPLAY", "SDL_VIDEODRIVER"};
    removed.insert(removed.end(), unsetEnv.begin(), unsetEnv.end());
    ASSERT_TRUE(child.Start(argv, Environment(environment, removed), dir_ / (prefix + "out.txt"),
                            dir_ / (prefix + "err.txt")));
    started_ = Clock::now();
  }

  RunResult Xdotool(const std::vector<std::string>& args) const {
    RunSettings settings;
    settings.setEnv = {"DISPLAY=" + display_};
    settings.timeoutS = 20;
    return RunBinary(kXdotool, args, settings);
  }

  // The program's window, once it is on the screen (mapped, so that it can
  // take the focus); 0 if none showed in time.
  unsigned long WaitForWindow() {
    const auto deadline = Clock::now() + 30s;
    while (Clock::now() < deadline && program_.running()) {
      const RunResult found = Xdotool({"search", "--onlyvisible", "--name", kWindowTitle});
      if (found.exitStatus == 0 && !found.out.empty()) return std::stoul(found.out);
      std::this_thread::sleep_for(20ms);
    }
    return 0;
  }

  // Waits until the trace shows what `reached` looks for; false when the
  // program ended first or took too long.
  bool WaitForTrace(bool (*reached)(const std::vector<TraceEntry>&)) {
    const auto deadline = Clock::now() + kStepLimit;
    while (Clock::now() < deadline) {
      if (reached(ReadTrace(dir_ / "trace.txt"))) return true;
      if (program_.Exited()) return false;
      std::this_thread::sleep_for(2ms);
    }
    return false;
  }

  // Any window of that name, mapped or not.
  bool WindowShown() const {
    const RunResult found = Xdotool({"search", "--name", kWindowTitle});
    return found.exitStatus == 0 && !found.out.empty();
  }

  // Types keys into the window as a keyboard would.
  void Type(unsigned long window, const std::vector<std::string>& keys) {
    const std::string id = std::to_string(window);
    // Without a window manager the focus is set directly; a busy server may
    // refuse it while the window is still being shown, so try again.
    bool focused = false;
    for (int attempt = 0; attempt < 50 && !focused; ++attempt) {
      focused = Xdotool({"windowfocus", "--sync", id}).exitStatus == 0;
      if (!focused) std::this_thread::sleep_for(100ms);
    }
    ASSERT_TRUE(focused);
    std::vector<std::string> args = {"key", "--delay", "20"};
    args.insert(args.end(), keys.begin(), keys.end());
    ASSERT_EQ(Xdotool(args).exitStatus, 0);
  }

  std::string Err() const {
    return ReadAll(dir_ / "err.txt");
  }

  // Ends `child`'s run with Ctrl+Q in `window`, as a player would, and
  // expects it to end at once with status 0.
  void QuitWithCtrlQ(unsigned long window, Child& child) {
    Type(window, {"ctrl+q"});
    const std::optional<int> status = child.WaitFor(10s);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 0) << (&child == &program_ ? Err() : "");
  }
  void QuitWithCtrlQ(unsigned long window) {
    QuitWithCtrlQ(window, program_);
  }

  // The path in the stderr line "prismatollo: WHAT saved in PATH" that
  // shows up `line` lines into standard error; empty if none came in time.
  std::string WaitForSaved(std::size_t line) const {
    const auto deadline = Clock::now() + kStepLimit;
    while (Clock::now() < deadline) {
      const std::vector<std::string> lines = Lines(Err());
      if (lines.size() > line) {
        constexpr std::string_view kSaved = " saved in ";
        const std::size_t at = lines[line].find(kSaved);
        return at == std::string::npos ? "" : lines[line].substr(at + kSaved.size());
      }
      std::this_thread::sleep_for(5ms);
    }
    return {};
  }

  // The headless host's picture of the menu, where a run without keys ends.
  PngPicture HeadlessMenu() const {
    const std::string shot = (dir_ / "headless-menu.png").string();
    const RunResult run =
        RunPrismatollo({"--host", "headless", "--count-us", "1", "--screenshot", shot});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    const std::optional<PngPicture> picture = ReadIndexedPng(shot);
    EXPECT_TRUE(picture.has_value());
    return picture.value_or(PngPicture{});
  }

  fs::path dir_;
  std::string screen_ = "1024x768x24";  // the server's screen: a fixture may set another
  std::string display_;
  Child server_;
  Child program_;
  Clock::time_point started_;
};
#endif

}  // namespace prismatollo::test
