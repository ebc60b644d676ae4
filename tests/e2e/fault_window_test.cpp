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
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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
#include "support/x_session.h"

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
using test::Child;
using test::kSignalStatusBase;
using test::kStepLimit;
using test::ReadAll;
using test::TraceEntry;

class WindowFault : public test::XSessionTest {
 protected:
  // How long after `since` the trace said the run was over (its end line,
  // once the run's files are written and before the window goes and the
  // process ends); the time until the program had ended if it never did.
  Clock::duration UntilTheRunSaidItEnded(Clock::time_point since) {
    const auto said = [this] {
      const std::vector<TraceEntry> trace = test::ReadTrace(dir_ / "trace.txt");
      return !trace.empty() && trace.back().word == "end";
    };
    const auto deadline = since + kStepLimit;
    while (!said() && !program_.Exited() && Clock::now() < deadline) {
      std::this_thread::sleep_for(1ms);
    }
    return Clock::now() - since;
  }

  // The run ended within `limit`. A sanitizer build checks the whole heap
  // for leaks on the way out, which on a loaded machine takes longer than
  // the run's own end: there the run's end is its trace's end line,
  // elsewhere the program's exit.
  static ::testing::AssertionResult EndedWithin(Clock::duration ranUntil, Clock::duration exited,
                                                Clock::duration limit) {
#ifdef PRISMATOLLO_SANITIZED
    const Clock::duration took = ranUntil;
    (void)exited;
#else
    const Clock::duration took = std::max(ranUntil, exited);
#endif
    if (took <= limit) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
           << " ms, more than "
           << std::chrono::duration_cast<std::chrono::milliseconds>(limit).count() << " ms";
  }
};

// How soon the program must be gone once its window is closed or it is
// asked to stop: at once, long before the wait it was in would have ended
// (the intro's next pause, its music, a key that never comes). The bound
// leaves room for a machine under full load, where a close that takes some
// 30 ms when idle was seen to take up to 180 ms; how fast it is goes to the
// figures, not to this test. A sanitizer build runs its leak check on the
// way out.
#ifdef PRISMATOLLO_SANITIZED
constexpr auto kCloseEnd = 1000ms;
constexpr auto kSignalEnd = 1000ms;
#else
constexpr auto kCloseEnd = 1000ms;
constexpr auto kSignalEnd = 1000ms;
#endif
// The intro's notes and pauses: C, C, D, E, F of octave 2, a pause and the
// long low F, as the speaker plays them at tempo 120.
constexpr auto kIntroMusic = 1750ms;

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
      const auto ranUntil = UntilTheRunSaidItEnded(closed);
      const std::optional<int> status = program_.WaitFor(10s);
      const auto took = Clock::now() - closed;
      ASSERT_TRUE(status.has_value()) << "still running after the window went";
      EXPECT_EQ(*status, 0) << Err();
      EXPECT_TRUE(EndedWithin(ranUntil, took, kCloseEnd));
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
      const auto ranUntil = UntilTheRunSaidItEnded(signalled);
      const std::optional<int> status = program_.WaitFor(10s);
      const auto took = Clock::now() - signalled;
      ASSERT_TRUE(status.has_value()) << "still running after the signal";
      EXPECT_EQ(*status, kSignalStatusBase + signo) << Err();
      EXPECT_TRUE(EndedWithin(ranUntil, took, kSignalEnd));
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
