// Where the window's hotkey captures go, through the built program on a
// private X server: two windows capturing at once never share a name, a
// capture cut short by a lost X connection leaves nothing behind, and the
// capture folder is found (or refused) as a player would expect. Skipped
// where Xvfb or xdotool is not installed.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/gif_reader.h"
#include "support/output_files.h"
#include "support/run_binary.h"
#include "support/x_session.h"

namespace prismatollo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::Child;
using test::Clock;
using test::TraceEntry;

class WindowCaptures : public test::XSessionTest {
 protected:
  fs::path Captures() const { return dir_ / "captures"; }

  // The files in `folder`, by name.
  static std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  // Starts a window named `name` (its files NAME-*.txt) and waits until
  // its menu waits for a key; its X window, or 0.
  unsigned long StartWindow(Child& child, const std::string& name,
                            const std::vector<std::string>& args,
                            const std::vector<std::string>& setEnv = {},
                            const std::vector<std::string>& unsetEnv = {}) {
    StartProgramAs(child, name, args, "dummy", setEnv, unsetEnv);
    const std::string trace = (dir_ / (name + "-trace.txt")).string();
    const auto deadline = Clock::now() + test::kStepLimit;
    while (Clock::now() < deadline && !child.Exited()) {
      const std::vector<TraceEntry> entries = test::ReadTrace(trace);
      const bool idle = std::any_of(entries.begin(), entries.end(),
                                    [](const TraceEntry& entry) { return entry.word == "idle"; });
      const test::RunResult found =
          Xdotool({"search", "--onlyvisible", "--pid", std::to_string(child.pid())});
      if (idle && found.exitStatus == 0 && !found.out.empty()) return std::stoul(found.out);
      std::this_thread::sleep_for(20ms);
    }
    return 0;
  }

  std::string ErrOf(const std::string& name) const {
    return test::ReadAll(dir_ / (name + "-err.txt"));
  }

  // Waits until standard error of `name` has `count` lines.
  std::vector<std::string> WaitForLines(const std::string& name, std::size_t count) const {
    const auto deadline = Clock::now() + test::kStepLimit;
    std::vector<std::string> lines;
    while (Clock::now() < deadline) {
      lines = test::Lines(ErrOf(name));
      if (lines.size() >= count) break;
      std::this_thread::sleep_for(5ms);
    }
    return lines;
  }

  // Presses Ctrl+F5 (with `key`) and waits for the one line it gives.
  std::string OneLineFor(const std::vector<std::string>& args,
                         const std::vector<std::string>& setEnv,
                         const std::vector<std::string>& unsetEnv) {
    Child child;
    const unsigned long window = StartWindow(child, "one", args, setEnv, unsetEnv);
    EXPECT_NE(window, 0u) << ErrOf("one");
    if (window == 0) return {};
    Type(window, {"ctrl+F5"});
    const std::vector<std::string> lines = WaitForLines("one", 1);
    QuitWithCtrlQ(window, child);
    EXPECT_EQ(test::Lines(ErrOf("one")).size(), 1u) << ErrOf("one");
    return lines.empty() ? "" : lines[0];
  }
};

// Each window starts a picture capture, takes a screenshot, and ends the
// capture, one step after the other's, so that both pick their names
// while neither file is written yet.
TEST_F(WindowCaptures, TwoWindowsCapturingAtOnceLeaveFourDistinctFilesEachNamedOnStandardError) {
  fs::create_directories(Captures());
  const std::vector<std::string> args = {"--count-us", "1", "--capture-dir", Captures().string()};
  Child second;
  const unsigned long windowA = StartWindow(program_, "a", args);
  const unsigned long windowB = StartWindow(second, "b", args);
  ASSERT_NE(windowA, 0u) << ErrOf("a");
  ASSERT_NE(windowB, 0u) << ErrOf("b");
  Type(windowA, {"ctrl+F7"});
  Type(windowB, {"ctrl+F7"});
  Type(windowA, {"ctrl+F5"});
  Type(windowB, {"ctrl+F5"});
  Type(windowA, {"ctrl+F7"});
  Type(windowB, {"ctrl+F7"});
  std::set<std::string> saved;
  for (const std::string name : {"a", "b"}) {
    const std::vector<std::string> lines = WaitForLines(name, 2);
    ASSERT_EQ(lines.size(), 2u) << ErrOf(name);
    for (const std::string& line : lines) {
      const std::size_t at = line.find(" saved in ");
      ASSERT_NE(at, std::string::npos) << line;
      saved.insert(line.substr(at + 10));
    }
  }
  QuitWithCtrlQ(windowA, program_);
  QuitWithCtrlQ(windowB, second);
  EXPECT_EQ(saved.size(), 4u);
  EXPECT_EQ(Names(Captures()).size(), 4u) << testing::PrintToString(Names(Captures()));
  for (const std::string& path : saved) {
    SCOPED_TRACE(path);
    if (path.ends_with(".png")) {
      EXPECT_TRUE(test::ReadIndexedPng(path).has_value());
    } else {
      std::string error;
      EXPECT_TRUE(test::ReadGif(path, &error).has_value()) << error;
    }
  }
}

TEST_F(WindowCaptures, ACaptureCutShortByALostXConnectionLeavesNothingBehind) {
  fs::create_directories(Captures());
  const unsigned long window =
      StartWindow(program_, "lost", {"--count-us", "1", "--capture-dir", Captures().string()});
  ASSERT_NE(window, 0u) << ErrOf("lost");
  Type(window, {"ctrl+F7"});
  Type(window, {"ctrl+F6"});
  // Both captures are under way: their reserved names and their temporaries.
  const auto deadline = Clock::now() + test::kStepLimit;
  while (Names(Captures()).size() < 4 && Clock::now() < deadline) std::this_thread::sleep_for(5ms);
  ASSERT_EQ(Names(Captures()).size(), 4u) << testing::PrintToString(Names(Captures()));
  server_.Kill();
  const std::optional<int> status = program_.WaitFor(test::kStepLimit);
  ASSERT_TRUE(status.has_value());
  EXPECT_NE(*status, 0);
  EXPECT_EQ(Names(Captures()), std::vector<std::string>{}) << ErrOf("lost");
}

TEST_F(WindowCaptures, TheCaptureFolderIsFoundOrRefusedInOneLine) {
  const fs::path pictures = dir_ / "pictures";
  const fs::path home = dir_ / "home";
  fs::create_directories(home);
  { std::ofstream(dir_ / "a-file") << "not a folder"; }

  // XDG_PICTURES_DIR from the environment comes before user-dirs.dirs.
  fs::create_directories(home / ".config");
  {
    std::ofstream(home / ".config" / "user-dirs.dirs") << "XDG_PICTURES_DIR=\"$HOME/Elsewhere\"\n";
  }
  const std::string found = OneLineFor(
      {"--count-us", "1"}, {"HOME=" + home.string(), "XDG_PICTURES_DIR=" + pictures.string()},
      {"XDG_CONFIG_HOME"});
  EXPECT_TRUE(found.starts_with("prismatollo: screenshot saved in " +
                                (pictures / "Prismatollo").string() + "/"))
      << found;
  EXPECT_EQ(Names(pictures / "Prismatollo").size(), 1u);
  EXPECT_FALSE(fs::exists(home / "Elsewhere"));

  // Without HOME there is no folder to make: never one at the root.
  const std::string homeless =
      OneLineFor({"--count-us", "1"}, {}, {"HOME", "XDG_PICTURES_DIR", "XDG_CONFIG_HOME"});
  EXPECT_EQ(homeless,
            "prismatollo: cannot save a capture: HOME is not set (name a folder with "
            "--capture-dir)");

  const std::string file =
      OneLineFor({"--count-us", "1", "--capture-dir", (dir_ / "a-file").string()}, {}, {});
  EXPECT_EQ(file, "prismatollo: cannot save a capture in " + (dir_ / "a-file").string() +
                      ": not a folder");
  EXPECT_EQ(test::ReadAll(dir_ / "a-file"), "not a folder");
}

}  // namespace
}  // namespace prismatollo
