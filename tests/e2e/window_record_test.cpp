// A window session recorded with --record and replayed by the headless
// host: keys typed with xdotool from the menu through a challenge (several
// level keys), its verdict, the help page and the donation appeal with D.
// The replay's screenshot at each key is the window's screen at that key
// (taken with Ctrl+F5, which the game never sees), and the printed order
// form is the same. Skipped where Xvfb or xdotool is not installed.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/output_files.h"
#include "support/run_binary.h"
#include "support/x_session.h"

namespace prismatollo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::Clock;
using test::TraceEntry;

class WindowRecord : public test::XSessionTest {
 protected:
  std::size_t Count(const char* word) const {
    const std::vector<TraceEntry> trace = test::ReadTrace(dir_ / "trace.txt");
    return static_cast<std::size_t>(
        std::count_if(trace.begin(), trace.end(),
                      [word](const TraceEntry& entry) { return entry.word == word; }));
  }

  // Waits until the game waits for a key again, with more such stretches
  // than `idles`.
  bool WaitForKeyWait(std::size_t idles) {
    const auto deadline = Clock::now() + test::kStepLimit;
    while (Clock::now() < deadline && !program_.Exited()) {
      if (Count("idle") > idles) return true;
      std::this_thread::sleep_for(5ms);
    }
    return false;
  }
};

TEST_F(WindowRecord, TheHeadlessReplayShowsTheSameScreensAndPrintsTheSameForm) {
  const fs::path captures = dir_ / "captures";
  fs::create_directories(captures);
  const fs::path script = dir_ / "session.keys";
  StartProgram({"--count-us", "1", "--capture-dir", captures.string(), "--record", script.string()},
               "dummy");
  const unsigned long window = WaitForWindow();
  ASSERT_NE(window, 0u) << Err();
  ASSERT_TRUE(WaitForKeyWait(0)) << Err();

  // The challenge, four level keys, the verdict, back, help, back, and the
  // credits' appeal with D: the form is printed and the game ends.
  const std::vector<std::string> keys = {"1", "1", "2", "3", "q", "Return",
                                         "x", "2", "x", "3", "d"};
  std::vector<std::string> shots;
  for (const std::string& key : keys) {
    SCOPED_TRACE(key);
    Type(window, {"ctrl+F5"});
    shots.push_back(WaitForSaved(shots.size()));
    ASSERT_FALSE(shots.back().empty()) << Err();
    const std::size_t idles = Count("idle");
    Type(window, {key});
    if (key != "d") {
      ASSERT_TRUE(WaitForKeyWait(idles)) << Err();
    }
  }
  const std::optional<int> status = program_.WaitFor(30s);
  ASSERT_TRUE(status.has_value());
  ASSERT_EQ(*status, 0) << Err();
  const std::string printed = test::ReadAll(dir_ / "lpt1.txt");
  ASSERT_FALSE(printed.empty());

  // The same script with a screenshot just before each key.
  std::ifstream recorded(script);
  ASSERT_TRUE(recorded.good());
  std::string replay;
  std::size_t keyLines = 0;
  for (std::string line; std::getline(recorded, line);) {
    // "+MS KEY": the wait, then the shot, then the key.
    const std::size_t space = line.find(' ');
    if (line.starts_with("+") && space != std::string::npos) {
      const std::string shot = (dir_ / ("replay-" + std::to_string(keyLines++) + ".png")).string();
      replay += line.substr(0, space) + " shot:" + shot + line.substr(space) + "\n";
    } else {
      replay += line + "\n";
    }
  }
  ASSERT_EQ(keyLines, keys.size()) << test::ReadAll(script);
  std::ofstream(dir_ / "replay.keys") << replay;
  const test::RunResult run =
      test::RunPrismatollo({"--host", "headless", "--keys-file", (dir_ / "replay.keys").string(),
                            "--printer", (dir_ / "replay-lpt1.txt").string()});
  ASSERT_EQ(run.exitStatus, 0) << run.err;

  for (std::size_t k = 0; k < keys.size(); ++k) {
    SCOPED_TRACE("before key " + std::to_string(k) + ": " + keys[k]);
    const auto window = test::ReadIndexedPng(shots[k]);
    const auto headless =
        test::ReadIndexedPng((dir_ / ("replay-" + std::to_string(k) + ".png")).string());
    ASSERT_TRUE(window.has_value());
    ASSERT_TRUE(headless.has_value());
    EXPECT_EQ(window->width, headless->width);
    EXPECT_EQ(window->height, headless->height);
    EXPECT_EQ(window->palette, headless->palette);
    EXPECT_TRUE(window->pixels == headless->pixels);
  }
  EXPECT_EQ(test::ReadAll(dir_ / "replay-lpt1.txt"), printed);
}

}  // namespace
}  // namespace prismatollo
