// The window host through SDL's offscreen driver: keys as the game gets
// them, the ways out of a run, the trace, and the message without a display.
#ifdef PRISMATOLLO_HAS_WINDOW

#include "host/window/window_host.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "host/common/run_outputs.h"
#include "host/common/signals.h"
#include "platform/display.h"
#include "platform/runtime.h"
#include "support/scoped_env.h"

namespace prismatollo {
namespace {

using namespace std::string_view_literals;

using test::ScopedEnv;

// What the window remembers between runs goes to a folder of this test
// program's own, never to the user's.
const std::string kStateDir = (std::filesystem::temp_directory_path() /
                               ("prismatollo-window-state-" + std::to_string(getpid())))
                                  .string();
// Set during static initialization, before any test opens a window. It has to stand below
// kStateDir, since objects in one source file are initialized in order and this one reads that
// string. The process id in the name keeps test programs running at once apart.
const ScopedEnv kStateHome("XDG_STATE_HOME", kStateDir.c_str());

// Each test opens its host as a local variable, so the host is destroyed before the members it was
// given or works with. The driver setting is a member too, which puts it in place before the test
// body can call Open.
class WindowHostTest : public ::testing::Test {
 protected:
  // A failed opening is recorded here with its reason, but a function that returns a value cannot
  // use ASSERT, so each caller checks for null before using the host.
  std::unique_ptr<Host> Open(const std::string& trace = "") {
    Options options;
    options.mute = true;
    options.trace = trace;
    HostOpening opening = OpenWindow(options, outputs_);
    EXPECT_NE(opening.host, nullptr) << opening.reason;
    return std::move(opening.host);
  }

  RunOutputs outputs_;

  static void PushText(const char* text) {
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    // The event starts zeroed and the copy leaves the last byte alone, so the text stays
    // terminated even when it is cut.
    std::strncpy(event.text.text, text, sizeof event.text.text - 1);
    ASSERT_EQ(SDL_PushEvent(&event), 1);
  }

  static void PushKeyDown(SDL_Keycode key, std::uint16_t modifiers = KMOD_NONE) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.state = SDL_PRESSED;
    event.key.keysym.sym = key;
    // The modifiers travel in the event itself; no key is held down in SDL's own keyboard state.
    event.key.keysym.mod = modifiers;
    ASSERT_EQ(SDL_PushEvent(&event), 1);
  }

  static void PushQuit() {
    SDL_Event event{};
    event.type = SDL_QUIT;
    ASSERT_EQ(SDL_PushEvent(&event), 1);
  }

  // Takes the keys oldest first and empties the buffer. Strings are built from views, so the zero
  // byte that begins an arrow key's string is kept.
  static std::vector<std::string> Drain(KeyBuffer& keys) {
    std::vector<std::string> out;
    while (!keys.empty()) out.emplace_back(keys.Pop().view());
    return out;
  }

  // Tests call this while the host is still open, so they rely on each trace line being in the
  // file by the time the host call returns. A file that cannot be opened gives no lines.
  static std::vector<std::string> Lines(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  // The trace without the lines that say which wait the host is in.
  static std::vector<std::string> LinesBesideWaits(const std::filesystem::path& file) {
    std::vector<std::string> lines;
    for (std::string& line : Lines(file)) {
      if (!line.starts_with("idle ") && !line.starts_with("wait ") && !line.starts_with("tones ")) {
        lines.push_back(std::move(line));
      }
    }
    return lines;
  }

  // Removes any leftover of the same name, so a trace starts from nothing, and notes the path for
  // TearDown to delete.
  std::filesystem::path TempFile(const char* name) {
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() /
        (std::string("prismatollo-window-") + std::to_string(getpid()) + "-" + name);
    std::filesystem::remove(path);
    made_.push_back(path);
    return path;
  }

  void TearDown() override {
    for (const auto& path : made_) std::filesystem::remove(path);
  }

  ScopedEnv driver_{"SDL_VIDEODRIVER", "offscreen"};
  std::vector<std::filesystem::path> made_;
  Display display_;
  KeyBuffer keys_;
};

TEST_F(WindowHostTest, KeysArriveOnceEachAsThePcGivesThem) {
  auto host = Open();
  ASSERT_NE(host, nullptr);
  // What SDL sends for "1", ENTER, an accented letter, Up, Shift alone and
  // Alt+Enter, in that order.
  PushKeyDown(SDLK_1);
  PushText("1");
  PushKeyDown(SDLK_RETURN);
  PushKeyDown(SDLK_e);
  PushText("\xC3\xA9");
  PushKeyDown(SDLK_UP);
  PushKeyDown(SDLK_LSHIFT, KMOD_LSHIFT);
  PushKeyDown(SDLK_RETURN, KMOD_LALT);
  PushKeyDown(SDLK_q, KMOD_LSHIFT);
  PushText("Q");
  host->PumpInput(keys_);
  // Of a character key's two events the text one counts, so "1" arrives once. ENTER and Up come
  // from their key events. The accented letter, Shift alone and Alt+Enter give nothing. Up needs
  // the sv literal, because a plain C string would end at its leading zero.
  const std::vector<std::string> expected = {"1", "\r", std::string("\0\x48"sv), "Q"};
  EXPECT_EQ(Drain(keys_), expected);
}

TEST_F(WindowHostTest, AFullKeyBufferDropsWhatComesAfter) {
  auto host = Open();
  ASSERT_NE(host, nullptr);
  // Twenty keys, a to t, are pushed before a single pump. The first 15 stay, and p to t are lost
  // without pushing out older ones.
  for (char c = 'a'; c <= 't'; ++c) PushText(std::string(1, c).c_str());
  host->PumpInput(keys_);
  const std::vector<std::string> expected = {"a", "b", "c", "d", "e", "f", "g", "h",
                                             "i", "j", "k", "l", "m", "n", "o"};
  EXPECT_EQ(Drain(keys_), expected);
}

TEST_F(WindowHostTest, ClosingTheWindowEndsTheRunFromEveryWait) {
  enum class Wait { Pump, Delay, Poll, Music };
  const Tone longNote{440, 60'000'000};
  // The quit event is queued before the wait begins, and each wait gets a new host. The delay and
  // the note would last 60 seconds, so a wait that ignored the event would show as a very slow
  // test. The status stays empty if nothing is thrown, and empty does not equal 0.
  for (const Wait wait : {Wait::Pump, Wait::Delay, Wait::Poll, Wait::Music}) {
    auto host = Open();
    ASSERT_NE(host, nullptr);
    PushQuit();
    std::optional<int> status;
    try {
      switch (wait) {
        case Wait::Pump:
          host->PumpInput(keys_);
          break;
        case Wait::Delay:
          host->WaitUntil(host->NowUs() + 60'000'000, display_, keys_);
          break;
        case Wait::Poll:
          host->Idle(display_, keys_);
          break;
        case Wait::Music:
          host->PlayTones(std::span<const Tone>(&longNote, 1), display_, keys_);
          break;
      }
    } catch (const ProgramEnd& end) {
      status = end.status;
    }
    EXPECT_EQ(status, 0) << static_cast<int>(wait);
  }
}

TEST_F(WindowHostTest, TheCloseButtonEndsTheRun) {
  auto host = Open();
  ASSERT_NE(host, nullptr);
  SDL_Event event{};
  // The window's own close event must end the run by itself, with no SDL_QUIT behind it.
  event.type = SDL_WINDOWEVENT;
  event.window.event = SDL_WINDOWEVENT_CLOSE;
  ASSERT_EQ(SDL_PushEvent(&event), 1);
  EXPECT_THROW(host->PumpInput(keys_), ProgramEnd);
}

TEST_F(WindowHostTest, WaitsLastUntilTheirTime) {
  auto host = Open();
  ASSERT_NE(host, nullptr);
  const std::int64_t until = host->NowUs() + 20'000;
  host->WaitUntil(until, display_, keys_);
  // Only the lower bound is checked, since a busy machine may wake the host late.
  EXPECT_GE(host->NowUs(), until);

  const Tone tones[] = {{262, 30'000}, {0, 10'000}};
  const std::int64_t start = host->NowUs();
  host->PlayTones(tones, display_, keys_);
  // The pause, a tone of 0 Hz, takes its time as well: 30 ms + 10 ms = 40 ms.
  EXPECT_GE(host->NowUs() - start, 40'000);
}

TEST_F(WindowHostTest, TracesEachPresentWithItsGenerationAndEachKey) {
  const std::filesystem::path trace = TempFile("trace.txt");
  auto host = Open(trace.string());
  ASSERT_NE(host, nullptr);
  std::vector<std::string> lines = LinesBesideWaits(trace);
  ASSERT_EQ(lines.size(), 2u);  // nothing presented or typed yet
  EXPECT_EQ(lines[0].rfind("open ", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1].rfind("renderer ", 0), 0u) << lines[1];

  display_.SetScreenMode(ScreenMode::Vga320x200);
  display_.FillBox({0, 0}, {10, 10}, 4);
  // The display has changed since the host opened, so this call presents it. Nothing is drawn
  // afterwards, which is why the traced generation can be compared with the display's current one.
  host->Idle(display_, keys_);
  lines = LinesBesideWaits(trace);
  ASSERT_EQ(lines.size(), 3u);
  std::istringstream present(lines[2]);
  std::string word;
  std::int64_t timeUs = -1;
  std::uint64_t generation = 0;
  present >> word >> timeUs >> generation;
  EXPECT_EQ(word, "present");
  EXPECT_GE(timeUs, 0);
  EXPECT_EQ(generation, display_.generation());

  host->Idle(display_, keys_);  // nothing changed: nothing presented
  EXPECT_EQ(LinesBesideWaits(trace).size(), 3u);

  display_.FillBox({0, 0}, {10, 10}, 5);
  // One Idle call may return before the new picture is presented, so it is repeated up to 20
  // times, until a fourth line appears.
  for (int i = 0; i < 20 && LinesBesideWaits(trace).size() == 3; ++i) host->Idle(display_, keys_);
  lines = LinesBesideWaits(trace);
  ASSERT_EQ(lines.size(), 4u);
  std::istringstream second(lines[3]);
  second >> word >> timeUs >> generation;
  EXPECT_EQ(word, "present");
  EXPECT_EQ(generation, display_.generation());

  PushText("x");
  host->PumpInput(keys_);
  lines = LinesBesideWaits(trace);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[4].rfind("key ", 0), 0u) << lines[4];
}

TEST_F(WindowHostTest, TracesEachWaitItEntersAndOneIdleLineForEachStretchOfWaitingForAKey) {
  const std::filesystem::path trace = TempFile("waits.txt");
  auto host = Open(trace.string());
  ASSERT_NE(host, nullptr);
  // A word, the time it began, and for a wait the time it lasts until.
  auto parse = [](const std::string& line) {
    std::istringstream words(line);
    std::string word;
    std::int64_t from = -1;
    std::int64_t until = -1;
    words >> word >> from >> until;
    return std::tuple(word, from, until);
  };
  const std::int64_t before = host->NowUs();
  host->WaitUntil(before + 20'000, display_, keys_);
  const Tone tones[] = {{262, 10'000}};
  host->PlayTones(tones, display_, keys_);
  host->Idle(display_, keys_);
  host->Idle(display_, keys_);  // the same stretch: no second line
  PushText("x");
  host->PumpInput(keys_);
  (void)keys_.Pop();
  // The traced key ended the first stretch of waiting, so this call must write a second idle line.
  host->Idle(display_, keys_);  // a key came between: a new stretch

  std::vector<std::tuple<std::string, std::int64_t, std::int64_t>> seen;
  for (const std::string& line : Lines(trace)) {
    auto parsed = parse(line);
    // Presents may fall between any two waits. Leaving them out gives fixed positions: 0 and 1 are
    // the opening lines, 2 the wait, 3 the tones, 4 the music's wait, and from 5 on idle, key,
    // idle.
    if (std::get<0>(parsed) != "present") seen.push_back(parsed);
  }
  ASSERT_GE(seen.size(), 8u);
  EXPECT_EQ(std::get<0>(seen[2]), "wait");
  EXPECT_GE(std::get<1>(seen[2]), before);
  EXPECT_EQ(std::get<2>(seen[2]), before + 20'000);
  EXPECT_EQ(std::get<0>(seen[3]), "tones");
  EXPECT_GE(std::get<2>(seen[3]) - std::get<1>(seen[3]), 10'000);
  // The music's own wait, up to the end of its tones.
  EXPECT_EQ(std::get<0>(seen[4]), "wait");
  EXPECT_EQ(std::get<2>(seen[4]), std::get<2>(seen[3]));
  std::vector<std::string> rest;
  for (std::size_t i = 5; i < seen.size(); ++i) rest.push_back(std::get<0>(seen[i]));
  EXPECT_EQ(rest, (std::vector<std::string>{"idle", "key", "idle"}));
}

TEST_F(WindowHostTest, TellsTheTimeOfDayInHundredths) {
  auto host = Open();
  ASSERT_NE(host, nullptr);
  const std::int64_t hundredths = host->TimeOfDayHundredths();
  EXPECT_GE(hundredths, 0);
  // A day has 8640000 hundredths, so the last valid value is 8639999.
  EXPECT_LT(hundredths, 24 * 60 * 60 * 100);
}

TEST_F(WindowHostTest, AnUnwritableTraceFileIsAClearError) {
  Options options;
  options.mute = true;
  options.trace = "/nonexistent-directory/trace.txt";
  const HostOpening opening = OpenWindow(options, outputs_);
  // The trace file is opened as part of OpenWindow, so a bad path yields no host at all, and the
  // reason names the path.
  EXPECT_EQ(opening.host, nullptr);
  EXPECT_NE(opening.reason.find("/nonexistent-directory/trace.txt"), std::string::npos)
      << opening.reason;
}

// The host gives the plain reason; the entry adds the program's name and
// the hint to the headless host (see the command line tests), once.
TEST(WindowHostNoDisplay, GivesThePlainReason) {
  const ScopedEnv driver("SDL_VIDEODRIVER", "x11");
  const ScopedEnv display("DISPLAY", ":prismatollo-none");
  Options options;
  options.mute = true;
  RunOutputs outputs;
  const HostOpening muted = OpenWindow(options, outputs);
  EXPECT_EQ(muted.host, nullptr);
  const std::string& error = muted.reason;
  EXPECT_TRUE(error.starts_with("no display available (")) << error;
  EXPECT_TRUE(error.ends_with(")")) << error;
  EXPECT_EQ(error.find("prismatollo"), std::string::npos) << error;
  EXPECT_EQ(error.find("--host headless"), std::string::npos) << error;
  EXPECT_EQ(error.find('\n'), std::string::npos) << error;

  // The same opening without mute must fail with the very same reason, so sound adds nothing to
  // the message.
  Options commandLine;
  const HostOpening opening = OpenWindow(commandLine, outputs);
  EXPECT_EQ(opening.host, nullptr);
  EXPECT_EQ(opening.reason, error);
}

// Runs in the death test's child process and reports through its exit code: 100 when no window
// opened, 0 when Idle returned normally, otherwise the status the run ended with. The handlers
// must be installed before the raise, or the signal's default action would kill the process and
// there would be no exit code to compare.
[[noreturn]] void StopWhileIdle(int signo) {
  const ScopedEnv driver("SDL_VIDEODRIVER", "offscreen");
  InstallStopSignals();
  Options options;
  options.mute = true;
  RunOutputs outputs;
  std::unique_ptr<Host> host = OpenWindow(options, outputs).host;
  if (host == nullptr) std::_Exit(100);
  std::raise(signo);
  Display display;
  KeyBuffer keys;
  try {
    host->Idle(display, keys);
  } catch (const ProgramEnd& end) {
    std::_Exit(end.status);
  }
  std::_Exit(0);
}

TEST(WindowHostDeathTest, AStopSignalEndsTheRunWith128PlusItsNumber) {
  // The threadsafe style starts the test program anew for each child instead of carrying on from a
  // bare fork, so threads left by earlier tests do not matter. The expected codes are 128 + 2 =
  // 130 for SIGINT and 128 + 15 = 143 for SIGTERM.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(StopWhileIdle(SIGINT), ::testing::ExitedWithCode(128 + SIGINT), "");
  EXPECT_EXIT(StopWhileIdle(SIGTERM), ::testing::ExitedWithCode(128 + SIGTERM), "");
}

}  // namespace
}  // namespace prismatollo

#endif  // PRISMATOLLO_HAS_WINDOW
