// The window host in surroundings a desktop would not give it, on a private
// X server (Xvfb): a server that wants an authorisation the program cannot
// read, and standard error closed. Skipped where Xvfb or xdotool is not
// installed.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/exit_statuses.h"
#include "support/output_files.h"
#include "support/run_binary.h"
#include "support/xvfb.h"

namespace prismatollo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::ChildProcess;
using test::ChildSettings;
using test::kSignalStatusBase;

using test::kXvfb;
constexpr const char* kXdotool = "/usr/bin/xdotool";
constexpr auto kCaseLimit = 20s;  // far longer than a case takes when it works

class HostileWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(kXvfb) || !fs::exists(kXdotool)) GTEST_SKIP() << "needs Xvfb and xdotool";
    dir_ = test::MakeTestDirectory("hostile-window");
  }

  void TearDown() override {
    if (server_.pid() > 0) {
      server_.Signal(SIGTERM);
      server_.Wait(5s);
    }
    if (!dir_.empty()) fs::remove_all(dir_);
  }

  // A private X server on a display number it picks itself; with `auth`,
  // it lets in only clients that show a cookie from that file.
  void StartServer(const std::string& auth) {
    std::vector<std::string> args = {"-screen", "0", "640x480x24", "-nolisten", "tcp", "-noreset"};
    if (!auth.empty()) args.insert(args.end(), {"-auth", auth});
    display_ = test::StartXvfb(args, [this](const auto& all, int passFd, int passAs) {
      ChildSettings settings;
      settings.errFile = Path("xvfb.err");
      settings.passFd = passFd;
      settings.passAs = passAs;
      return server_.Start(test::kXvfb, all, settings);
    });
    ASSERT_FALSE(display_.empty())
        << "Xvfb did not start: " << test::ReadFileBytes(Path("xvfb.err"));
  }

  ChildSettings ProgramSettings(std::vector<std::string> env) const {
    ChildSettings settings;
    settings.workingDir = dir_.string();
    settings.errFile = Path("err.txt");
    env.push_back("DISPLAY=" + display_);
    env.push_back("SDL_VIDEODRIVER=x11");
    settings.setEnv = env;
    return settings;
  }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  fs::path dir_;
  ChildProcess server_;
  std::string display_;
};

TEST_F(HostileWindow, AStopWhileTheDisplayStartsEndsTheProcessAtOnce) {
  const std::string auth = Path("server.auth");
  { std::ofstream{auth}; }  // no cookie at all: nobody gets in
  StartServer(auth);
  ChildProcess program;
  // The X library reads an authorisation file that never ends.
  ASSERT_TRUE(program.Start(PRISMATOLLO_BINARY, {"--mute", "--printer", Path("lpt1.txt")},
                            ProgramSettings({"XAUTHORITY=/dev/zero"})));
  // The program catches stop signals and is into the display's start-up.
  ASSERT_TRUE(program.WaitUntilCatching(SIGTERM, kCaseLimit));
  program.Signal(SIGTERM);
  EXPECT_EQ(program.Wait(kCaseLimit), kSignalStatusBase + SIGTERM);
}

TEST_F(HostileWindow, WithStandardErrorClosedTheWindowStillAnswersAStop) {
  StartServer("");
  ChildSettings settings = ProgramSettings({"SDL_AUDIODRIVER=nonexistent"});
  settings.closedFds = {STDERR_FILENO};
  ChildProcess program;
  // Without a sound device the program says so on standard error.
  ASSERT_TRUE(program.Start(PRISMATOLLO_BINARY, {"--count-us", "1", "--printer", Path("lpt1.txt")},
                            settings));
  test::RunSettings xdotool;
  xdotool.setEnv = {"DISPLAY=" + display_};
  xdotool.timeoutS = 20;
  const test::RunResult found =
      test::RunBinary(kXdotool, {"search", "--sync", "--name", "Prismatollo"}, xdotool);
  ASSERT_EQ(found.exitStatus, 0) << found.err;
  program.Signal(SIGTERM);
  EXPECT_EQ(program.Wait(kCaseLimit), kSignalStatusBase + SIGTERM);
}

}  // namespace
}  // namespace prismatollo
