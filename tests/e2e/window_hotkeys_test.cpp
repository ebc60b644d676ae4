// The window's own keys, through the built program on a private X server
// with xdotool: the capture hotkeys write their files (the screenshot is
// the headless host's picture of the same screen, the sound capture holds
// the intro's notes at their pitches, the picture capture the screens
// passed through), pause stops the virtual PC's time and resumes it where
// it stood, Ctrl+Q ends the run as a close does, and the game never sees
// any of them. Skipped where Xvfb or xdotool is not installed.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/gif_reader.h"
#include "support/output_files.h"
#include "support/run_binary.h"
#include "support/x_session.h"

namespace prismatollo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::Clock;
using test::TraceEntry;

class WindowHotkeys : public test::XSessionTest {
 protected:
  void StartInMenu(const std::vector<std::string>& extra = {}) {
    std::vector<std::string> args = {"--count-us", "1", "--capture-dir", Captures().string()};
    args.insert(args.end(), extra.begin(), extra.end());
    fs::create_directories(Captures());
    StartProgram(args, "dummy");
    window_ = WaitForWindow();
    ASSERT_NE(window_, 0u) << Err();
    ASSERT_TRUE(WaitForTrace(&WaitsForAKey)) << Err();
  }

  fs::path Captures() const { return dir_ / "captures"; }

  // Starts the run at `countUs` a pause count and waits for its first
  // picture, early in the intro.
  void StartInIntro(const char* countUs) {
    StartProgram({"--count-us", countUs, "--capture-dir", Captures().string()}, "dummy");
    fs::create_directories(Captures());
    window_ = WaitForWindow();
    ASSERT_NE(window_, 0u) << Err();
    ASSERT_TRUE(WaitForTrace([](const std::vector<TraceEntry>& trace) {
      return std::any_of(trace.begin(), trace.end(),
                         [](const TraceEntry& entry) { return entry.word == "present"; });
    }));
  }

  static bool WaitsForAKey(const std::vector<TraceEntry>& trace) {
    return std::any_of(trace.begin(), trace.end(),
                       [](const TraceEntry& entry) { return entry.word == "idle"; });
  }

  std::string Title() const {
    const std::vector<std::string> lines =
        test::Lines(Xdotool({"getwindowname", std::to_string(window_)}).out);
    return lines.empty() ? "" : lines[0];
  }

  // Waits until the title has `part` in it (or, with `present` false, has
  // not); false when it did not come to that in time.
  bool WaitForTitle(const std::string& part, bool present = true) {
    const auto deadline = Clock::now() + test::kStepLimit;
    while (Clock::now() < deadline) {
      if ((Title().find(part) != std::string::npos) == present) return true;
      std::this_thread::sleep_for(5ms);
    }
    return false;
  }

  // What the game has seen: keys typed and pictures shown.
  std::size_t Count(const char* word) const {
    const std::vector<TraceEntry> trace = test::ReadTrace(dir_ / "trace.txt");
    return static_cast<std::size_t>(
        std::count_if(trace.begin(), trace.end(),
                      [word](const TraceEntry& entry) { return entry.word == word; }));
  }

  // The display's generation in the last picture shown (a present line's
  // second number): it moves only when the game draws.
  std::int64_t ShownGeneration() const {
    std::int64_t generation = 0;
    for (const TraceEntry& entry : test::ReadTrace(dir_ / "trace.txt")) {
      if (entry.word == "present") generation = std::max(generation, entry.untilUs);
    }
    return generation;
  }

  unsigned long window_ = 0;
};

TEST_F(WindowHotkeys, CtrlF5SavesTheScreenAsTheHeadlessHostShowsItAndTheGameSeesNothing) {
  StartInMenu();
  const std::size_t keys = Count("key");
  const std::int64_t generation = ShownGeneration();
  Type(window_, {"ctrl+F5"});
  const std::string path = WaitForSaved(0);
  ASSERT_FALSE(path.empty()) << Err();
  EXPECT_EQ(fs::path(path).parent_path(), Captures());
  EXPECT_TRUE(fs::path(path).filename().string().starts_with("prismatollo-")) << path;
  EXPECT_TRUE(WaitForTitle(path)) << Title();

  const auto shot = test::ReadIndexedPng(path);
  ASSERT_TRUE(shot.has_value());
  const test::PngPicture menu = HeadlessMenu();
  EXPECT_EQ(shot->width, menu.width);
  EXPECT_EQ(shot->height, menu.height);
  EXPECT_EQ(shot->palette, menu.palette);
  EXPECT_EQ(shot->pixels, menu.pixels);

  // A second one is a new file beside the first.
  Type(window_, {"ctrl+F5"});
  const std::string second = WaitForSaved(1);
  ASSERT_FALSE(second.empty()) << Err();
  EXPECT_NE(second, path);
  EXPECT_TRUE(fs::exists(path));

  EXPECT_EQ(Count("key"), keys);
  EXPECT_EQ(ShownGeneration(), generation);  // the title changed, the game drew nothing
  QuitWithCtrlQ(window_);
  EXPECT_EQ(test::Lines(Err()).size(), 2u) << Err();
}

// A run's sign changes split where a full period changes by more than 3 %:
// a note that follows the one before with no quiet between (a device
// running a little behind the clock closes the gap) is still a note of its
// own. Within a note the period varies by a sample, well under 1 %.
std::vector<std::vector<std::size_t>> ByPeriod(const std::vector<std::size_t>& changes) {
  constexpr double kPeriodChange = 0.03;
  std::vector<std::vector<std::size_t>> groups(1);
  for (const std::size_t change : changes) {
    const std::vector<std::size_t>& group = groups.back();
    const std::size_t n = group.size();
    if (n >= 3) {
      const auto before = static_cast<double>(group[n - 1] - group[n - 3]);
      const auto now = static_cast<double>(change - group[n - 2]);
      if (std::abs(now - before) > kPeriodChange * before) groups.emplace_back();
    }
    groups.back().push_back(change);
  }
  return groups;
}

// Runs of sound (|sample| above a floor), split by pitch, and each one's
// pitch from its sign changes.
std::vector<double> Pitches(const std::vector<std::int16_t>& samples, double rateHz) {
  constexpr int kFloor = 300;
  constexpr std::size_t kShortest = 800;  // samples: shorter runs are clicks
  std::vector<double> found;
  std::size_t i = 0;
  while (i < samples.size()) {
    // A run ends after a stretch of quiet longer than a low note's period.
    std::size_t first = i;
    while (first < samples.size() && std::abs(samples[first]) < kFloor) ++first;
    std::size_t last = first;
    std::size_t quiet = 0;
    std::vector<std::size_t> changes;
    for (i = first + 1; i < samples.size() && quiet < 600; ++i) {
      quiet = std::abs(samples[i]) < kFloor ? quiet + 1 : 0;
      if (quiet == 0) last = i;
      if ((samples[i] > 0) != (samples[i - 1] > 0)) changes.push_back(i);
    }
    while (!changes.empty() && changes.back() > last) changes.pop_back();
    if (last - first < kShortest) continue;
    for (const std::vector<std::size_t>& note : ByPeriod(changes)) {
      if (note.size() < 4 || note.back() - note.front() < kShortest) continue;
      const double spanS = static_cast<double>(note.back() - note.front()) / rateHz;
      found.push_back(static_cast<double>(note.size() - 1) / 2.0 / spanS);
    }
  }
  return found;
}

TEST_F(WindowHotkeys, CtrlF6CapturesTheIntrosNotesAsTheWindowPlaysThem) {
  // The intro draws its frame for some 2.6 s before the first note. The
  // program stands still (SIGSTOP) while the key is typed, so that it takes
  // the key before the first note however long a loaded machine takes to
  // type it: what the program finds waiting when it goes on comes first.
  StartInIntro("250");
  program_.Signal(SIGSTOP);
  Type(window_, {"ctrl+F6"});
  program_.Signal(SIGCONT);
  ASSERT_TRUE(WaitForTrace(&WaitsForAKey)) << Err();
  Type(window_, {"ctrl+F6"});
  const std::string path = WaitForSaved(0);
  ASSERT_FALSE(path.empty()) << Err();
  const auto wav = test::ReadWav(path);
  ASSERT_TRUE(wav.has_value());
  EXPECT_EQ(wav->channels, 1);
  EXPECT_EQ(wav->bitsPerSample, 16);
  const std::vector<double> pitches = Pitches(wav->samples, wav->sampleRateHz);
  // C, C, D, E, F of octave 2 (the low F closes the intro).
  const double expected[] = {262, 262, 294, 330, 349};
  ASSERT_GE(pitches.size(), std::size(expected)) << testing::PrintToString(pitches);
  for (std::size_t k = 0; k < std::size(expected); ++k) {
    EXPECT_NEAR(pitches[k], expected[k], expected[k] * 0.03) << k;
  }
  EXPECT_EQ(Count("key"), 0u);
  QuitWithCtrlQ(window_);
}

TEST_F(WindowHotkeys, CtrlF7CapturesThePictureAsAnAnimatedGifOfTheScreensPassedThrough) {
  StartInIntro("1");
  Type(window_, {"ctrl+F7"});
  ASSERT_TRUE(WaitForTrace(&WaitsForAKey)) << Err();
  Type(window_, {"ctrl+F7"});
  const std::string path = WaitForSaved(0);
  ASSERT_FALSE(path.empty()) << Err();
  std::string error;
  const auto gif = test::ReadGif(path, &error);
  ASSERT_TRUE(gif.has_value()) << error;
  ASSERT_GE(gif->frames.size(), 2u);  // the intro's frames, then the menu
  // It ends on the menu as the headless host's own recording does, after
  // pictures of the intro that are not the menu.
  const std::string headless = (dir_ / "headless.gif").string();
  const test::RunResult run =
      test::RunPrismatollo({"--host", "headless", "--count-us", "1", "--gif", headless});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  const auto reference = test::ReadGif(headless, &error);
  ASSERT_TRUE(reference.has_value()) << error;
  EXPECT_EQ(gif->width, reference->width);
  EXPECT_EQ(gif->height, reference->height);
  EXPECT_TRUE(gif->frames.back().picture == reference->frames.back().picture);
  EXPECT_FALSE(gif->frames.front().picture == reference->frames.back().picture);
  EXPECT_EQ(Count("key"), 0u);
  QuitWithCtrlQ(window_);
}

TEST_F(WindowHotkeys, PauseStopsTheVirtualTimeAndResumesItWhereItStood) {
  // Pauses of 1 s: the frame's rectangles are drawn one a second.
  StartProgram({"--count-us", "20000"}, "dummy");
  window_ = WaitForWindow();
  ASSERT_NE(window_, 0u) << Err();
  auto waits = [this] {
    std::vector<TraceEntry> found;
    for (const TraceEntry& entry : test::ReadTrace(dir_ / "trace.txt")) {
      if (entry.word == "wait") found.push_back(entry);
    }
    return found;
  };
  ASSERT_TRUE(WaitForTrace([](const std::vector<TraceEntry>& trace) {
    return std::any_of(trace.begin(), trace.end(),
                       [](const TraceEntry& entry) { return entry.word == "wait"; });
  }));
  Type(window_, {"Pause"});
  ASSERT_TRUE(WaitForTitle("Paused")) << Title();
  const auto pausedAt = Clock::now();
  const std::vector<TraceEntry> before = waits();
  ASSERT_FALSE(before.empty());
  Type(window_, {"3"});             // typed while paused, it waits
  std::this_thread::sleep_for(2s);  // the stretch that must not count
  EXPECT_EQ(waits().size(), before.size()) << "the intro went on while paused";
  Type(window_, {"alt+p"});
  EXPECT_TRUE(WaitForTitle("Paused", false)) << Title();
  ASSERT_GE(Clock::now() - pausedAt, 2s);
  ASSERT_TRUE(WaitForTrace([](const std::vector<TraceEntry>& trace) {
    return std::count_if(trace.begin(), trace.end(),
                         [](const TraceEntry& entry) { return entry.word == "wait"; }) >= 3;
  }));
  const std::vector<TraceEntry> after = waits();
  const TraceEntry& held = before.back();
  const TraceEntry& next = after.at(before.size());
  // The next pause began where the held one ended on the virtual clock,
  // not 2 s later.
  EXPECT_GE(next.fromUs, held.untilUs);
  EXPECT_LT(next.fromUs - held.untilUs, 1'000'000);
  EXPECT_EQ(Count("key"), 1u);  // the "3", given to the game once it ran again
  QuitWithCtrlQ(window_);
}

TEST_F(WindowHotkeys, CtrlQEndsTheRunAsClosingTheWindowDoes) {
  StartInMenu();
  Type(window_, {"ctrl+q"});
  const std::optional<int> status = program_.WaitFor(10s);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, 0);
  EXPECT_EQ(Err(), "");
  EXPECT_EQ(Count("key"), 0u);
  EXPECT_FALSE(WindowShown());
}

TEST_F(WindowHotkeys, ACaptureThatCannotBeWrittenIsOneLineAndTheGameGoesOn) {
  const fs::path readOnly = dir_ / "read-only";
  fs::create_directories(readOnly);
  chmod(readOnly.c_str(), 0500);
  const bool root = access(readOnly.c_str(), W_OK) == 0;  // root writes anyway
  for (const fs::path& folder : {dir_ / "missing", readOnly}) {
    if (folder == readOnly && root) continue;
    SCOPED_TRACE(folder.string());
    StartProgram({"--count-us", "1", "--capture-dir", folder.string()}, "dummy");
    window_ = WaitForWindow();
    ASSERT_NE(window_, 0u) << Err();
    ASSERT_TRUE(WaitForTrace(&WaitsForAKey)) << Err();
    Type(window_, {"ctrl+F5"});
    const auto deadline = Clock::now() + test::kStepLimit;
    while (Err().empty() && Clock::now() < deadline) std::this_thread::sleep_for(5ms);
    const std::vector<std::string> lines = test::Lines(Err());
    ASSERT_EQ(lines.size(), 1u) << Err();
    EXPECT_EQ(lines[0].rfind("prismatollo: cannot save a capture in " + folder.string(), 0), 0u)
        << lines[0];
    // The game goes on: the menu takes "3" for the credits.
    Type(window_, {"3"});
    ASSERT_TRUE(WaitForTrace([](const std::vector<TraceEntry>& trace) {
      return std::any_of(trace.begin(), trace.end(),
                         [](const TraceEntry& entry) { return entry.word == "key"; });
    }));
    EXPECT_TRUE(program_.running() && !program_.Exited());
    QuitWithCtrlQ(window_);
  }
  chmod(readOnly.c_str(), 0700);
}

TEST_F(WindowHotkeys, ARecordThatCannotBeWrittenIsOneLineTheGameGoesOnAndTheRunEndsWith1) {
  const std::string record = (dir_ / "no-such-folder" / "session.keys").string();
  StartInMenu({"--record", record});
  const std::vector<std::string> lines = test::Lines(Err());
  ASSERT_EQ(lines.size(), 1u) << Err();
  EXPECT_TRUE(lines[0].starts_with("prismatollo: ")) << lines[0];
  EXPECT_NE(lines[0].find(record), std::string::npos) << lines[0];
  // The game goes on: the menu takes "3" for the credits.
  Type(window_, {"3"});
  ASSERT_TRUE(WaitForTrace([](const std::vector<TraceEntry>& trace) {
    return std::any_of(trace.begin(), trace.end(),
                       [](const TraceEntry& entry) { return entry.word == "key"; });
  }));
  Type(window_, {"ctrl+q"});
  const std::optional<int> status = program_.WaitFor(10s);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, 1);  // a file asked for was not written
  EXPECT_EQ(test::Lines(Err()).size(), 1u) << Err();
  EXPECT_FALSE(fs::exists(record));
}

// While the menu waits in silence the speaker's device is given back (so
// that nothing wakes the process); a sound capture opens it again.
TEST_F(WindowHotkeys, ASoundCaptureInTheQuietMenuOpensTheSpeakerAgain) {
  StartInMenu();
  ASSERT_TRUE(WaitForTrace([](const std::vector<TraceEntry>& trace) {
    return std::any_of(trace.begin(), trace.end(),
                       [](const TraceEntry& entry) { return entry.word == "rest"; });
  })) << Err();
  // Still the one stretch of waiting for a key the menu began with.
  EXPECT_EQ(Count("idle"), 1u);
  Type(window_, {"ctrl+F6"});
  ASSERT_TRUE(WaitForTitle("capturing the sound")) << Title() << Err();
  Type(window_, {"ctrl+F6"});
  const std::string path = WaitForSaved(0);
  ASSERT_FALSE(path.empty()) << Err();
  const auto wav = test::ReadWav(path);
  ASSERT_TRUE(wav.has_value());
  EXPECT_GT(wav->sampleRateHz, 0u);
  QuitWithCtrlQ(window_);
}

TEST_F(WindowHotkeys, VolumeZeroIsSilenceAsMuteIs) {
  StartInMenu({"--volume", "0"});
  Type(window_, {"ctrl+F6"});
  const auto deadline = Clock::now() + test::kStepLimit;
  while (Err().empty() && Clock::now() < deadline) std::this_thread::sleep_for(5ms);
  EXPECT_EQ(Err(), "prismatollo: no sound capture: the sound is off\n");
  QuitWithCtrlQ(window_);
}

}  // namespace
}  // namespace prismatollo
