// Faults around the window host, with the built program on a private X
// server (Xvfb): a missing sound device, the window closed, destroyed from
// outside, and the process stopped by a signal in each kind of wait. The
// program's trace says when it has reached the wait. Skipped where Xvfb or
// xdotool is not installed.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/expected_order_form.h"
#include "support/output_files.h"
#include "support/run_binary.h"

#if __has_include(<X11/Xlib.h>)
#include <X11/Xlib.h>  // the types only: libX11 itself is loaded when needed
#define PRISMATOLLO_HAVE_XLIB 1
#endif

extern char** environ;

namespace prismatollo {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr const char* kXvfb = "/usr/bin/Xvfb";
constexpr const char* kXdotool = "/usr/bin/xdotool";
constexpr const char* kWindowTitle = "Prismatollo";
constexpr int kSignalStatusBase = 128;
#if defined(__SANITIZE_ADDRESS__)
#define PRISMATOLLO_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PRISMATOLLO_SANITIZED 1
#endif
#endif
// How soon the program must be gone once its window is closed or it is
// asked to stop. SDL's wait for events sleeps through a signal, which is
// noticed when that wait ends (50 ms at most), so a signal may take longer
// than a close. A sanitizer build runs its leak check on the way out.
#ifdef PRISMATOLLO_SANITIZED
constexpr auto kCloseEnd = 1000ms;
constexpr auto kSignalEnd = 1000ms;
#else
constexpr auto kCloseEnd = 100ms;
constexpr auto kSignalEnd = 250ms;
#endif
// The intro's notes and pauses: C, C, D, E, F of octave 2, a pause and the
// long low F, as the speaker plays them at tempo 120.
constexpr auto kIntroMusic = 1750ms;
// How long a step of the program may take on a loaded machine before the
// test gives up on it.
constexpr auto kStepLimit = 30s;

std::string ReadAll(const fs::path& path) {
  return test::ReadFileBytes(path.string());
}

// The environment of this process with `set` entries put in and `unset`
// names taken out.
std::vector<std::string> Environment(const std::vector<std::string>& set,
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

std::vector<char*> Pointers(std::vector<std::string>& strings) {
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

#ifdef PRISMATOLLO_HAVE_XLIB
using XErrorFunction = int (*)(::Display*, XErrorEvent*);

// Errors on the test's own connection are counted, never fatal to the test.
int xErrorsSeen = 0;
int CountXError(::Display*, XErrorEvent*) {
  ++xErrorsSeen;
  return 0;
}

// Asks a window to close as a window manager does when the user clicks its
// close button: a WM_DELETE_WINDOW message. False when it could not be
// sent, also when the window was already gone. libX11 is loaded at run
// time, so the tests need no link to it.
bool SendCloseRequest(const std::string& displayName, unsigned long window) {
  void* xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
  if (xlib == nullptr) return false;
  auto setHandler =
      reinterpret_cast<XErrorFunction (*)(XErrorFunction)>(dlsym(xlib, "XSetErrorHandler"));
  auto open = reinterpret_cast<::Display* (*)(const char*)>(dlsym(xlib, "XOpenDisplay"));
  auto atom = reinterpret_cast<Atom (*)(::Display*, const char*, Bool)>(dlsym(xlib, "XInternAtom"));
  auto send = reinterpret_cast<Status (*)(::Display*, Window, Bool, long, XEvent*)>(
      dlsym(xlib, "XSendEvent"));
  auto flush = reinterpret_cast<int (*)(::Display*)>(dlsym(xlib, "XSync"));
  auto close = reinterpret_cast<int (*)(::Display*)>(dlsym(xlib, "XCloseDisplay"));
  bool sent = false;
  if (setHandler != nullptr && open != nullptr && atom != nullptr && send != nullptr &&
      flush != nullptr && close != nullptr) {
    const XErrorFunction previous = setHandler(&CountXError);
    xErrorsSeen = 0;
    if (::Display* display = open(displayName.c_str())) {
      XEvent event{};
      event.xclient.type = ClientMessage;
      event.xclient.window = window;
      event.xclient.message_type = atom(display, "WM_PROTOCOLS", False);
      event.xclient.format = 32;
      event.xclient.data.l[0] = static_cast<long>(atom(display, "WM_DELETE_WINDOW", False));
      event.xclient.data.l[1] = CurrentTime;
      sent = send(display, window, False, NoEventMask, &event) != 0;
      flush(display);  // waits for the server's answer: an error is counted by now
      sent = sent && xErrorsSeen == 0;
      close(display);
    }
    setHandler(previous);
  }
  dlclose(xlib);
  return sent;
}
#endif

// One line of the program's trace: a word, a time, and for a wait the time
// it lasts until.
struct TraceEntry {
  std::string word;
  std::int64_t fromUs = 0;
  std::int64_t untilUs = 0;
};

// The whole lines written so far: one still being written counts once whole.
std::vector<TraceEntry> ReadTrace(const fs::path& path) {
  std::string text = ReadAll(path);
  text.erase(text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1);
  std::vector<TraceEntry> entries;
  for (const std::string& line : test::Lines(text)) {
    std::istringstream words(line);
    TraceEntry entry;
    words >> entry.word >> entry.fromUs >> entry.untilUs;
    entries.push_back(entry);
  }
  return entries;
}

class WindowFault : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(kXvfb) || !fs::exists(kXdotool)) GTEST_SKIP() << "needs Xvfb and xdotool";
    dir_ = test::MakeTestDirectory("window-fault");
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
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    constexpr int kDisplayFd = 3;
    const bool started = server_.Start({kXvfb, "-displayfd", std::to_string(kDisplayFd), "-screen",
                                        "0", "1024x768x24", "-nolisten", "tcp", "-noreset"},
                                       Environment({}, {}), dir_ / "xvfb.out", dir_ / "xvfb.err",
                                       ends[1], kDisplayFd);
    close(ends[1]);
    std::string number;
    pollfd ready{ends[0], POLLIN, 0};
    char byte = 0;
    while (started && poll(&ready, 1, 20000) > 0 && read(ends[0], &byte, 1) == 1 && byte != '\n')
      number += byte;
    close(ends[0]);
    ASSERT_FALSE(number.empty()) << "Xvfb did not start: " << ReadAll(dir_ / "xvfb.err");
    display_ = ":" + number;
  }

  // Starts the program in a window on the private server, with its trace
  // in trace.txt and LPT1 printing to `printer` (lpt1.txt when empty).
  void StartProgram(const std::vector<std::string>& args, const std::string& audioDriver,
                    const std::string& printer = "") {
    std::vector<std::string> argv = {PRISMATOLLO_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.push_back("--printer");
    argv.push_back(printer.empty() ? (dir_ / "lpt1.txt").string() : printer);
    fs::remove(dir_ / "trace.txt");
    argv.push_back("--trace");
    argv.push_back((dir_ / "trace.txt").string());
    std::vector<std::string> environment = {"DISPLAY=" + display_,
                                            "SDL_AUDIODRIVER=" + audioDriver};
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
    ASSERT_TRUE(program_.Start(argv,
                               Environment(environment, {"WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}),
                               dir_ / "out.txt", dir_ / "err.txt"));
    started_ = Clock::now();
  }

  test::RunResult Xdotool(const std::vector<std::string>& args) const {
    test::RunSettings settings;
    settings.setEnv = {"DISPLAY=" + display_};
    settings.timeoutS = 20;
    return test::RunBinary(kXdotool, args, settings);
  }

  // The program's window, once it is on the screen (mapped, so that it can
  // take the focus); 0 if none showed in time.
  unsigned long WaitForWindow() {
    const auto deadline = Clock::now() + 30s;
    while (Clock::now() < deadline && program_.running()) {
      const test::RunResult found = Xdotool({"search", "--onlyvisible", "--name", kWindowTitle});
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
    const test::RunResult found = Xdotool({"search", "--name", kWindowTitle});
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

  fs::path dir_;
  std::string display_;
  Child server_;
  Child program_;
  Clock::time_point started_;
};

// Each kind of wait: how to start the program, and what its trace shows
// once it is in that wait.
struct Wait {
  const char* name;
  std::vector<std::string> args;
  bool (*reached)(const std::vector<TraceEntry>& trace);
};

bool Has(const std::vector<TraceEntry>& trace, const char* word) {
  for (const TraceEntry& entry : trace) {
    if (entry.word == word) return true;
  }
  return false;
}

const std::vector<Wait>& Waits() {
  static const std::vector<Wait> kWaits = {
      // Drawing the intro's frames, between their short pauses: a pause
      // after the first picture shown.
      {"the intro",
       {},
       [](const std::vector<TraceEntry>& trace) {
         bool shown = false;
         for (const TraceEntry& entry : trace) {
           if (shown && entry.word == "wait") return true;
           shown = shown || entry.word == "present";
         }
         return false;
       }},
      // The intro's first pause, here 50 seconds long.
      {"a pause",
       {"--count-us", "1000000"},
       [](const std::vector<TraceEntry>& trace) {
         for (const TraceEntry& entry : trace) {
           if (entry.word == "wait" && entry.untilUs - entry.fromUs >= 10'000'000) return true;
         }
         return false;
       }},
      // With pauses of next to nothing the intro's notes start at once.
      {"the music",
       {"--count-us", "1"},
       [](const std::vector<TraceEntry>& trace) { return Has(trace, "tones"); }},
      // The main menu, polling for a key.
      {"a key wait",
       {"--count-us", "1"},
       [](const std::vector<TraceEntry>& trace) { return Has(trace, "idle"); }},
  };
  return kWaits;
}

// The two ways a window goes from outside: closed as by its close button,
// or destroyed by another program.
enum class Ending { Closed, Destroyed };

#ifdef PRISMATOLLO_HAVE_XLIB
TEST_F(WindowFault, ClosingOrDestroyingTheWindowInAnyWaitEndsTheRunAtOnceWithStatus0) {
  for (const Ending ending : {Ending::Closed, Ending::Destroyed}) {
    for (const Wait& wait : Waits()) {
      SCOPED_TRACE(std::string(ending == Ending::Closed ? "closed in " : "destroyed in ") +
                   wait.name);
      StartProgram(wait.args, "dummy");
      const unsigned long window = WaitForWindow();
      ASSERT_NE(window, 0u) << Err();
      ASSERT_TRUE(WaitForTrace(wait.reached)) << "did not reach the wait: " << Err();

      if (ending == Ending::Closed) {
        ASSERT_TRUE(SendCloseRequest(display_, window)) << "the window went first: " << Err();
      } else {
        ASSERT_EQ(Xdotool({"windowclose", std::to_string(window)}).exitStatus, 0) << Err();
      }
      const auto closed = Clock::now();
      const std::optional<int> status = program_.WaitFor(10s);
      const auto took = Clock::now() - closed;
      ASSERT_TRUE(status.has_value()) << "still running after the window went";
      EXPECT_EQ(*status, 0) << Err();
      EXPECT_LE(took, kCloseEnd)
          << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
      EXPECT_EQ(Err(), "");
      EXPECT_FALSE(WindowShown());
      program_.Kill();
    }
  }
}

// The order form goes to a spooler that holds on until the test lets it
// go; the program waits for it before it ends. Whatever happened to the
// window meanwhile, the run ends with status 0 and the form printed.
TEST_F(WindowFault, ClosingOrDestroyingTheWindowWhileTheSpoolerPrintsEndsTheRunWithStatus0) {
  for (const Ending ending : {Ending::Closed, Ending::Destroyed}) {
    SCOPED_TRACE(ending == Ending::Closed ? "closed" : "destroyed");
    const fs::path paper = dir_ / "paper.txt";
    const fs::path printing = dir_ / "printing";
    const fs::path release = dir_ / "release";
    fs::remove(paper);
    fs::remove(printing);
    fs::remove(release);
    ASSERT_EQ(mkfifo(release.c_str(), 0600), 0) << std::strerror(errno);
    StartProgram({"--count-us", "1"}, "dummy",
                 "|cat > '" + paper.string() + "'; : > '" + printing.string() + "'; cat '" +
                     release.string() + "' > /dev/null");
    const unsigned long window = WaitForWindow();
    ASSERT_NE(window, 0u) << Err();
    // Typed during the intro, these wait in the key buffer: "3" for the
    // credits, then "d" for the order form at the donation appeal.
    Type(window, {"3", "d"});
    const auto deadline = Clock::now() + kStepLimit;
    while (!fs::exists(printing) && Clock::now() < deadline && !program_.Exited()) {
      std::this_thread::sleep_for(2ms);
    }
    ASSERT_TRUE(fs::exists(printing)) << "the form was not printed: " << Err();

    if (ending == Ending::Closed) {
      ASSERT_TRUE(SendCloseRequest(display_, window)) << "the window went first: " << Err();
    } else {
      ASSERT_EQ(Xdotool({"windowclose", std::to_string(window)}).exitStatus, 0) << Err();
    }
    EXPECT_FALSE(program_.Exited()) << "did not wait for the spooler";
    // The spooler ends once the other end of its pipe is opened and closed.
    int writer = -1;
    while (writer < 0 && Clock::now() < deadline) {
      writer = open(release.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (writer < 0) std::this_thread::sleep_for(2ms);  // ENXIO: not opened yet
    }
    ASSERT_GE(writer, 0) << std::strerror(errno);
    close(writer);
    const std::optional<int> status = program_.WaitFor(10s);
    ASSERT_TRUE(status.has_value()) << "still running after the spooler ended";
    EXPECT_EQ(*status, 0) << Err();
    EXPECT_EQ(Err(), "");
    EXPECT_EQ(ReadAll(paper), test::ExpectedOrderForm());
    EXPECT_FALSE(WindowShown());
    program_.Kill();
  }
}
#endif

TEST_F(WindowFault, SigintAndSigtermEndTheRunAtOnceWith130And143AndTheWindowGoes) {
  for (const int signo : {SIGINT, SIGTERM}) {
    for (const Wait& wait : Waits()) {
      SCOPED_TRACE(std::string(strsignal(signo)) + " in " + wait.name);
      StartProgram(wait.args, "dummy");
      ASSERT_NE(WaitForWindow(), 0u) << Err();
      ASSERT_TRUE(WaitForTrace(wait.reached)) << "did not reach the wait: " << Err();

      program_.Signal(signo);
      const auto signalled = Clock::now();
      const std::optional<int> status = program_.WaitFor(10s);
      const auto took = Clock::now() - signalled;
      ASSERT_TRUE(status.has_value()) << "still running after the signal";
      EXPECT_EQ(*status, kSignalStatusBase + signo) << Err();
      EXPECT_LE(took, kSignalEnd)
          << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
      EXPECT_EQ(Err(), "");
      EXPECT_FALSE(WindowShown());
      program_.Kill();
    }
  }
}

// Without a sound device the game plays silent at the same pace: the
// intro's notes still take their time, and one line says why it is quiet.
TEST_F(WindowFault, WithoutASoundDeviceTheRunIsSilentAtTheSamePaceWithOneLineSaid) {
  struct Case {
    const char* driver;
    std::size_t lines;  // on standard error
  };
  // "dummy" is a device that plays nowhere; the other is no device at all.
  for (const Case& c : {Case{"dummy", 0}, Case{"no-such-sound-driver", 1}}) {
    SCOPED_TRACE(c.driver);
    StartProgram({"--count-us", "1"}, c.driver);
    const unsigned long window = WaitForWindow();
    ASSERT_NE(window, 0u) << Err();
    // Typed during the intro, these wait in the key buffer: "3" for the
    // credits, then any key to leave the donation appeal.
    Type(window, {"3", "x"});
    const std::optional<int> status = program_.WaitFor(30s);
    const auto took = Clock::now() - started_;
    ASSERT_TRUE(status.has_value()) << "did not end";
    EXPECT_EQ(*status, 0) << Err();
    EXPECT_GE(took, kIntroMusic);
    EXPECT_LE(took, kIntroMusic + 10s);
    const std::vector<std::string> lines = test::Lines(Err());
    ASSERT_EQ(lines.size(), c.lines) << Err();
    if (c.lines == 1) {
      EXPECT_TRUE(lines[0].starts_with("prismatollo: ")) << lines[0];
      EXPECT_NE(lines[0].find("sound"), std::string::npos) << lines[0];
    }
    EXPECT_EQ(ReadAll(dir_ / "lpt1.txt"), "");  // "x" printed nothing
  }
}

}  // namespace
}  // namespace prismatollo
