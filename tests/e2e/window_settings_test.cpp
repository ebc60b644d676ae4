// The window's size and what it remembers between runs, through the built
// program on private X servers of the sizes players have: --scale and the
// remembered size fitted to the screen, the settings file read only when
// it is a small regular file of its own, and written without following
// anything planted beside it. Skipped where Xvfb or xdotool is missing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/output_files.h"
#include "support/run_binary.h"
#include "support/x_session.h"

namespace prismatollo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::TraceEntry;

class WindowSize : public test::XSessionTest {
 protected:
  explicit WindowSize(const char* screen = "1024x768x24") { screen_ = screen; }

  fs::path Remembered() const { return dir_ / "state" / "prismatollo" / "window"; }

  void StartInMenu(const std::vector<std::string>& extra = {}) {
    std::vector<std::string> args = {"--count-us", "1"};
    args.insert(args.end(), extra.begin(), extra.end());
    StartProgram(args, "dummy");
    window_ = WaitForWindow();
    ASSERT_NE(window_, 0u) << Err();
    ASSERT_TRUE(WaitForTrace([](const std::vector<TraceEntry>& trace) {
      return std::any_of(trace.begin(), trace.end(),
                         [](const TraceEntry& entry) { return entry.word == "idle"; });
    })) << Err();
  }

  std::string Geometry() const {
    return Xdotool({"getwindowgeometry", std::to_string(window_)}).out;
  }

  unsigned long window_ = 0;
};

class WindowOn1280x1024 : public WindowSize {
 protected:
  WindowOn1280x1024() : WindowSize("1280x1024x24") {}
};

class WindowOn1920x1080 : public WindowSize {
 protected:
  WindowOn1920x1080() : WindowSize("1920x1080x24") {}
};

TEST_F(WindowOn1280x1024, ScaleOpensTheWindowAtThatManyTimes640x480) {
  for (const int scale : {1, 2}) {
    SCOPED_TRACE(scale);
    StartInMenu({"--scale", std::to_string(scale)});
    const std::string geometry = Geometry();
    EXPECT_NE(geometry.find("Geometry: " + std::to_string(640 * scale) + "x" +
                            std::to_string(480 * scale)),
              std::string::npos)
        << geometry;
    QuitWithCtrlQ(window_);
  }
}

TEST_F(WindowOn1280x1024, TheWindowRemembersItsSizeAndFullscreenAndIgnoresADamagedRecord) {
  const fs::path remembered = Remembered();
  auto geometry = [this] { return Geometry(); };
  // A size chosen once is the size of the next run.
  StartInMenu({"--scale", "2"});
  QuitWithCtrlQ(window_);
  EXPECT_EQ(test::ReadAll(remembered), "size 1280x960\nfullscreen no\n");
  StartInMenu();
  EXPECT_NE(geometry().find("Geometry: 1280x960"), std::string::npos) << geometry();
  // So is fullscreen (here without a window manager: the screen's size).
  Type(window_, {"alt+Return"});
  QuitWithCtrlQ(window_);
  EXPECT_EQ(test::ReadAll(remembered), "size 1280x960\nfullscreen yes\n");
  StartInMenu();
  EXPECT_NE(geometry().find("Geometry: 1280x1024"), std::string::npos) << geometry();
  QuitWithCtrlQ(window_);
  EXPECT_EQ(Err(), "");

  std::ofstream(remembered) << "size 12x\nfullscreen perhaps\n";
  StartInMenu();
  EXPECT_EQ(Err(),
            "prismatollo: ignoring the damaged window settings in " + remembered.string() + "\n");
  QuitWithCtrlQ(window_);
  EXPECT_EQ(test::Lines(Err()).size(), 1u) << Err();
}

TEST_F(WindowOn1280x1024, ScaleFourIsFittedToTheScreenSaidInOneLineAndRememberedAsFitted) {
  StartInMenu({"--scale", "4"});
  EXPECT_NE(Geometry().find("Geometry: 1280x960"), std::string::npos) << Geometry();
  QuitWithCtrlQ(window_);
  EXPECT_EQ(Err(),
            "prismatollo: --scale 4 does not fit on the 1280x1024 screen: the window opens at "
            "1280x960 (--scale 2)\n");
  EXPECT_EQ(test::ReadAll(Remembered()), "size 1280x960\nfullscreen no\n");
  StartInMenu();
  EXPECT_NE(Geometry().find("Geometry: 1280x960"), std::string::npos) << Geometry();
  QuitWithCtrlQ(window_);
  EXPECT_EQ(Err(), "");
}

TEST_F(WindowOn1920x1080, ScaleEightAndAHugeRecordAreFittedToTheScreen) {
  StartInMenu({"--scale", "8"});
  EXPECT_NE(Geometry().find("Geometry: 1280x960"), std::string::npos) << Geometry();
  QuitWithCtrlQ(window_);
  EXPECT_EQ(Err(),
            "prismatollo: --scale 8 does not fit on the 1920x1080 screen: the window opens at "
            "1280x960 (--scale 2)\n");

  std::ofstream(Remembered()) << "size 16384x16384\nfullscreen no\n";
  StartInMenu();
  EXPECT_NE(Geometry().find("Geometry: 1280x960"), std::string::npos) << Geometry();
  QuitWithCtrlQ(window_);
  EXPECT_EQ(Err(), "");
  EXPECT_EQ(test::ReadAll(Remembered()), "size 1280x960\nfullscreen no\n");
}

// Each case puts something other than a settings file where the file
// belongs; the window opens all the same, and one line says why the
// settings were not used.
TEST_F(WindowSize, ASettingsFileThatIsNoneOfOursOpensTheWindowWithOneLineSayingWhy) {
  const fs::path folder = Remembered().parent_path();
  const std::string path = Remembered().string();
  struct Case {
    const char* name;
    std::function<void()> plant;
    std::string line;
  };
  const std::vector<Case> cases = {
      {"a 1 GB sparse file",
       [&] {
         const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
         ASSERT_GE(fd, 0);
         ASSERT_EQ(ftruncate(fd, 1LL << 30), 0);
         close(fd);
       },
       "ignoring the damaged window settings in " + path},
      {"a FIFO", [&] { ASSERT_EQ(mkfifo(path.c_str(), 0644), 0); },
       "cannot read the window settings in " + path + ": not a regular file"},
      {"a directory", [&] { fs::create_directory(path); },
       "cannot read the window settings in " + path + ": Is a directory"},
      {"a symbolic link",
       [&] {
         std::ofstream(dir_ / "elsewhere") << "size 640x480\nfullscreen no\n";
         fs::create_symlink(dir_ / "elsewhere", path);
       },
       "cannot read the window settings in " + path + ": a symbolic link, not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(folder);
    fs::create_directories(folder);
    c.plant();
    StartInMenu();
    EXPECT_EQ(Err(), "prismatollo: " + c.line + "\n");
    QuitWithCtrlQ(window_);
    EXPECT_EQ(test::Lines(Err()).size(), 1u) << Err();
  }
  // The link was replaced by the window's own file, never written through.
  EXPECT_EQ(test::ReadAll(dir_ / "elsewhere"), "size 640x480\nfullscreen no\n");
  EXPECT_FALSE(fs::is_symlink(Remembered()));

  // A file the user cannot read (root reads anything: then a folder in
  // the way stands for it, which no one can read through).
  fs::remove_all(folder);
  fs::create_directories(folder.parent_path());
  std::string reason;
  if (geteuid() == 0) {
    std::ofstream(folder) << "a file where the folder belongs";
    reason = "Not a directory";
  } else {
    fs::create_directories(folder);
    std::ofstream(path) << "size 640x480\nfullscreen no\n";
    chmod(path.c_str(), 0);
    reason = "Permission denied";
  }
  StartInMenu();
  EXPECT_EQ(Err(),
            "prismatollo: cannot read the window settings in " + path + ": " + reason + "\n");
  QuitWithCtrlQ(window_);
}

TEST_F(WindowSize, ALinkPlantedBesideTheSettingsIsNeverFollowed) {
  const fs::path folder = Remembered().parent_path();
  fs::create_directories(folder);
  std::ofstream(dir_ / "victim") << "the victim's own words\n";
  fs::create_symlink(dir_ / "victim", folder / "window.part");
  StartInMenu({"--scale", "1"});
  QuitWithCtrlQ(window_);
  EXPECT_EQ(test::ReadAll(dir_ / "victim"), "the victim's own words\n");
  EXPECT_EQ(test::ReadAll(Remembered()), "size 640x480\nfullscreen no\n");
  EXPECT_EQ(Err(), "");
}

}  // namespace
}  // namespace prismatollo
