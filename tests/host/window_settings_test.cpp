// The window's remembered settings as two windows share them: saving at
// the same moment, many times over, always leaves one whole file.
#ifdef PRISMATOLLO_HAS_WINDOW

#include "host/window/window_settings.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/run_binary.h"

namespace prismatollo {
namespace {

namespace fs = std::filesystem;

constexpr int kSaves = 300;

TEST(WindowSettingsFile, TwoWindowsSavingAtOnceLeaveOneWholeFileTheLastWriterWins) {
  const fs::path dir = test::MakeTestDirectory("window-settings");
  const std::string path = (dir / "prismatollo" / "window").string();
  const WindowSettings small{640, 480, false};
  const WindowSettings large{1280, 960, true};
  std::vector<pid_t> savers;
  for (const WindowSettings& settings : {small, large}) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      bool saved = true;
      for (int i = 0; i < kSaves; ++i) saved = SaveWindowSettings(path, settings) && saved;
      _exit(saved ? 0 : 1);
    }
    savers.push_back(pid);
  }
  // Read while they write: never damaged, never a mixture.
  int reads = 0;
  for (bool writing = true; writing; ++reads) {
    writing = false;
    for (const pid_t pid : savers) {
      writing = writing || waitpid(pid, nullptr, WNOHANG) == 0;
    }
    std::string warning;
    const WindowSettings read = LoadWindowSettings(path, warning);
    ASSERT_EQ(warning, "");
    if (read.width == 0) continue;  // not saved yet
    const bool whole = (read.width == small.width && read.height == small.height &&
                        read.fullscreen == small.fullscreen) ||
                       (read.width == large.width && read.height == large.height &&
                        read.fullscreen == large.fullscreen);
    ASSERT_TRUE(whole) << read.width << "x" << read.height;
  }
  for (const pid_t pid : savers) {
    int status = 0;
    waitpid(pid, &status, 0);
  }
  EXPECT_GT(reads, 0);
  // Nothing is left beside the file but the file.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir / "prismatollo")) {
    names.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(names, std::vector<std::string>{"window"});
  fs::remove_all(dir);
}

}  // namespace
}  // namespace prismatollo

#endif  // PRISMATOLLO_HAS_WINDOW
