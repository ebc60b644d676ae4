// The command line of the built program, as a user meets it.
#include <gtest/gtest.h>
#include <sys/syscall.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/output_files.h"
#include "support/run_binary.h"

namespace prismatollo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::Lines;
using test::RunPrismatollo;
using test::RunResult;
using test::RunSettings;

// Runs the built program as a child process and judges it by its exit status, its two output
// streams and the files it leaves behind. Status 0 means an answered question or a finished run, 2
// a command line or key script refused before anything runs, 1 a window that could not open, and
// 128 plus the signal number a stopped run. Most tests go through the fixture's Run; those that
// change the environment or send a signal set up the child themselves. A refusal on the command
// line is told in two lines, the second starting with this text, while a mistake inside a keys
// file gets one line without it.
constexpr std::string_view kUsageStart = "Usage: prismatollo [--host window|headless|terminal]";

// A fresh, empty working directory per test, so that "nothing ran" can be
// seen as "nothing was written".
class CommandLine : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = test::MakeTestDirectory("cli"); }
  // Runs also after a failed ASSERT in the test body, so a failure leaves no folder behind.
  void TearDown() override { fs::remove_all(dir_); }

  // The child works in dir_, so relative file names in the arguments land there, where DirIsEmpty
  // and the exists checks look for them.
  RunResult Run(const std::vector<std::string>& args) {
    RunSettings settings;
    settings.workingDir = dir_.string();
    return RunPrismatollo(args, settings);
  }

  bool DirIsEmpty() const { return fs::is_empty(dir_); }

  fs::path dir_;
};

TEST_F(CommandLine, HelpPrintsTheUsageAndTheOptionsAndExits0) {
  const RunResult result = Run({"--help"});
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_TRUE(result.out.starts_with(kUsageStart)) << result.out;
  for (const char* option :
       {"--host", "--fullscreen", "--count-us", "--clock", "--keys", "--keys-file", "--screenshot",
        "--wav", "--mute", "--printer", "--version", "shot:FILE"}) {
    // A plain substring search, which leaves the order and layout of the help text free to change.
    EXPECT_NE(result.out.find(option), std::string::npos) << option;
  }
  EXPECT_EQ(result.err, "");
  EXPECT_TRUE(DirIsEmpty());
}

TEST_F(CommandLine, VersionPrintsTheVersionAndExits0) {
  const RunResult result = Run({"--version"});
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.out, "prismatollo 1.0.0\n");
  EXPECT_EQ(result.err, "");
}

TEST_F(CommandLine, ShortHelpAndVersionAnswerAsTheLongOnes) {
  const RunResult help = Run({"-h"});
  EXPECT_EQ(help.exitStatus, 0);
  // Compared with a second run and not with a stored copy, so rewording the help needs no change
  // here.
  EXPECT_EQ(help.out, Run({"--help"}).out);
  EXPECT_EQ(help.err, "");
  const RunResult version = Run({"-V"});
  EXPECT_EQ(version.exitStatus, 0);
  EXPECT_EQ(version.out, "prismatollo 1.0.0\n");
  EXPECT_TRUE(DirIsEmpty());
}

TEST_F(CommandLine, HelpDescribesTheNewOptionsAndTheScriptItems) {
  const RunResult result = Run({"--help"});
  for (const char* text :
       {"--gif FILE", "--record FILE", "--capture-dir DIR", "--scale N", "--volume N", "--verbose",
        "-h, --help", "-V, --version", "CTRL+A", "clock:HH:MM:SS.hh", "count-us:N", "comment"}) {
    EXPECT_NE(result.out.find(text), std::string::npos) << text;
  }
}

// One refused command line, and the text its first error line must contain: the option, the
// offending value or a longer phrase.
struct BadCase {
  std::vector<std::string> args;
  std::string named;
};

TEST_F(CommandLine, ABadOptionOrScriptItemIsNamedAndNothingRuns) {
  // Host-bound options are tried from both sides: --keys without a host fails just as with --host
  // window, because the window host is the default, and --mute fails with headless. Bad script
  // items are expected with their quotes, so that the message must name the item itself and not
  // just the option. The clock cases cover an hour past 23, a plain word and a fraction of three
  // digits.
  const std::vector<BadCase> cases = {
      {{"--frobnicate"}, "--frobnicate"},
      {{"extra"}, "extra"},
      {{"--host", "sdl"}, "sdl"},
      {{"--host"}, "--host"},
      {{"--count-us", "0"}, "--count-us"},
      {{"--count-us", "fast"}, "--count-us"},
      {{"--count-us", "-250"}, "--count-us"},
      {{"--clock", "25:00:00.00"}, "--clock"},
      {{"--clock", "noon"}, "--clock"},
      {{"--clock", "12:00:00.100"}, "--clock"},
      {{"--keys", "1 2"}, "--keys"},
      {{"--host", "window", "--keys", "1"}, "--keys"},
      {{"--keys-file", "keys.txt"}, "--keys-file"},
      {{"--wav", "run.wav"}, "--wav"},
      {{"--host", "headless", "--keys", "1", "--keys-file", "keys.txt"}, "--keys-file"},
      {{"--host", "headless", "--keys", "1 ENTRE"}, "\"ENTRE\""},
      {{"--host", "headless", "--keys", "+fast"}, "\"+fast\""},
      {{"--host", "headless", "--keys", "shot:"}, "\"shot:\""},
      {{"--host", "headless", "--keys", "f13"}, "\"f13\""},
      {{"--host", "headless", "--fullscreen"}, "--fullscreen works only with --host window"},
      {{"--host", "headless", "--mute"}, "--mute works only with --host window"},
      {{"--host", "headless", "--record", "k.txt"}, "--record works only with --host window"},
      {{"--host", "headless", "--scale", "2"}, "--scale works only with --host window"},
      {{"--host", "headless", "--volume", "5"}, "--volume works only with --host window"},
      {{"--host", "headless", "--capture-dir", "."}, "--capture-dir works only"},
      {{"--scale", "9"}, "--scale"},
      {{"--volume", "101"}, "--volume"},
  };
  for (const BadCase& c : cases) {
    std::string joined;
    for (const std::string& arg : c.args) joined += arg + " ";
    SCOPED_TRACE(joined);
    // Every case also asks for a picture, so a run that started in spite of the error could betray
    // itself by leaving a file in the folder.
    std::vector<std::string> args = {"--screenshot", "never.png"};
    // The case's own arguments must come last: in {"--host"} the value is missing only because
    // nothing follows it.
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult result = Run(args);
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_EQ(result.out, "");
    const std::vector<std::string> lines = test::ErrorLines(result.err);
    // An ASSERT, because both lines are indexed below; a failure here leaves the test and skips
    // the remaining cases.
    ASSERT_EQ(lines.size(), 2u) << result.err;
    EXPECT_TRUE(lines[0].starts_with("prismatollo: ")) << lines[0];
    EXPECT_NE(lines[0].find(c.named), std::string::npos) << lines[0];
    EXPECT_TRUE(lines[1].starts_with(kUsageStart)) << lines[1];
    EXPECT_TRUE(DirIsEmpty());
  }
}

TEST_F(CommandLine, AnUnreadableKeysFileIsOneLineAndExitStatus2) {
  const RunResult result = Run({"--host", "headless", "--keys-file", "no-such-keys.txt"});
  EXPECT_EQ(result.exitStatus, 2);
  const std::vector<std::string> lines = test::ErrorLines(result.err);
  // The option itself was well formed, so the usage is left out and the one line names the file.
  ASSERT_EQ(lines.size(), 1u) << result.err;
  EXPECT_NE(lines[0].find("no-such-keys.txt"), std::string::npos) << lines[0];
  EXPECT_TRUE(DirIsEmpty());
}

TEST_F(CommandLine, ABadItemInAKeysFileIsNamedWithTheFile) {
  { std::ofstream(dir_ / "keys.txt") << "1 +500\nshot:a.png WHOOPS\n"; }
  // The temporary stream above closed at the end of its own statement, so the whole text is on
  // disk before the program reads it.
  const RunResult result = Run({"--host", "headless", "--keys-file", "keys.txt"});
  EXPECT_EQ(result.exitStatus, 2);
  EXPECT_NE(result.err.find("\"WHOOPS\""), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("keys.txt"), std::string::npos) << result.err;
  // The picture item stands before the bad one, so its absence shows that the script is checked to
  // its end before the first item is carried out. DirIsEmpty would not do here, since keys.txt
  // itself is in the folder.
  EXPECT_FALSE(fs::exists(dir_ / "a.png"));
}

TEST_F(CommandLine, WithoutADisplayTheWindowHostPointsToTheHeadlessHost) {
  RunSettings settings;
  settings.workingDir = dir_.string();
  // The driver variable goes too, because it could make SDL choose a video driver that needs no
  // display.
  settings.unsetEnv = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"};
  settings.timeoutS = 30;  // a window that opened anyway would wait for keys for ever
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, std::vector<std::string>{"--host", "window", "--mute"}}) {
    const RunResult result = RunPrismatollo(args, settings);
    EXPECT_FALSE(result.timedOut) << "a window opened without a display";
    // Not 2: the command line is valid, but the run could not begin.
    EXPECT_EQ(result.exitStatus, 1);
    const std::vector<std::string> lines = test::ErrorLines(result.err);
    ASSERT_EQ(lines.size(), 1u) << result.err;
    EXPECT_NE(lines[0].find("--host headless"), std::string::npos) << result.err;
    EXPECT_TRUE(lines[0].starts_with("prismatollo: ")) << result.err;
  }
}

// A key file's mistake is told by its file and line, in one line, without
// the usage; a mistake in --keys by its item's place, with the usage.
TEST_F(CommandLine, AMistakeInAKeyScriptNamesItsLineOrItsItem) {
  {
    std::ofstream keys(dir_ / "keys.txt");
    keys << "# a recording\nclock:07:08:09.10\n";
    for (int line = 3; line < 12; ++line) keys << "1 +20\n";
    keys << "2 bogus ENTER\n3\n";
  }
  const RunResult file = Run({"--host", "headless", "--keys-file", "keys.txt"});
  EXPECT_EQ(file.exitStatus, 2);
  EXPECT_EQ(file.err,
            "prismatollo: keys.txt:12: bad key script item \"bogus\": expected a key, a key name "
            "such as ENTER or F1, +MS or shot:FILE\n");

  // A newline separates items just as a space does: 1, +20, 2, bogus, so the bad one is item 4.
  const RunResult keys = Run({"--host", "headless", "--keys", "1 +20\n2 bogus"});
  EXPECT_EQ(keys.exitStatus, 2);
  const std::vector<std::string> lines = test::ErrorLines(keys.err);
  ASSERT_EQ(lines.size(), 2u) << keys.err;
  EXPECT_TRUE(lines[0].starts_with("prismatollo: --keys item 4: bad key script item \"bogus\""))
      << lines[0];
  EXPECT_TRUE(lines[1].starts_with(kUsageStart)) << lines[1];
}

// A value echoed in an error is cut to a readable length.
TEST_F(CommandLine, AHugeValueIsNotEchoedWhole) {
  const std::string huge(128 * 1000, '7');  // 128 KB, within what one argument may hold
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--host", "headless", "--clock", huge},
        std::vector<std::string>{"--count-us", huge}, std::vector<std::string>{"--scale", huge},
        std::vector<std::string>{"--host", huge}, std::vector<std::string>{"--" + huge}}) {
    // In the last case the option name itself is the huge text, so the trace is cut as well.
    SCOPED_TRACE(args[0].substr(0, 20));
    const RunResult result = Run(args);
    EXPECT_EQ(result.exitStatus, 2);
    const std::vector<std::string> lines = test::ErrorLines(result.err);
    ASSERT_EQ(lines.size(), 2u) << result.err.substr(0, 300);
    EXPECT_LT(lines[0].size(), 300u) << lines[0].substr(0, 300);
    // The closing quote straight after the dots shows that the value was cut at its end and still
    // quoted.
    EXPECT_NE(lines[0].find("7777...\""), std::string::npos) << lines[0].substr(0, 300);
  }
}

TEST_F(CommandLine, AnEmptyCaptureFolderIsRefusedLikeEveryEmptyName) {
  // No host is given, so the window host applies and the refusal can only concern the empty name;
  // with headless the option would be refused for its host.
  const RunResult result = Run({"--capture-dir", ""});
  EXPECT_EQ(result.exitStatus, 2);
  const std::vector<std::string> lines = test::ErrorLines(result.err);
  ASSERT_EQ(lines.size(), 2u) << result.err;
  EXPECT_EQ(lines[0], "prismatollo: --capture-dir: the folder name is empty");
  EXPECT_TRUE(DirIsEmpty());
}

// --verbose says how the run ended, however it ended.
TEST_F(CommandLine, VerboseSaysHowEveryRunEnds) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string said;
  };
  // "+100" leaves the program without keys before the game is over. "3 d" goes through the credits
  // to the donation form, after which the game ends. The last case cannot open its printout in a
  // folder that does not exist; the x after the long wait answers the error report, and the error
  // number becomes the exit status.
  const std::vector<Case> cases = {
      {{"--keys", "+100"}, 0, "the keys ran out"},
      {{"--keys", "3 d", "--printer", "p.txt"}, 0, "the game ended"},
      {{"--keys", "3 d +5000 x", "--printer", "no-such-folder/p.txt"},
       68,
       "the game ended with error 68"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.said);
    std::vector<std::string> args = {"--host", "headless", "--count-us", "1", "--verbose"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult result = Run(args);
    EXPECT_EQ(result.exitStatus, c.status);
    const std::vector<std::string> lines = Lines(result.err);
    ASSERT_EQ(lines.size(), 1u) << result.err;
    // Only the text around the time is fixed, so a change in pacing does not break the test.
    EXPECT_TRUE(lines[0].starts_with("prismatollo: " + c.said + " after ")) << lines[0];
    EXPECT_TRUE(lines[0].ends_with(" s of virtual time")) << lines[0];
  }

  // Stopped while a printer command takes its time to finish.
  test::ChildSettings settings;
  settings.workingDir = dir_.string();
  // ChildProcess is started directly here, without a RunResult to carry the output, so standard
  // error goes to a file.
  settings.errFile = (dir_ / "err.txt").string();
  test::ChildProcess program;
  ASSERT_TRUE(program.Start(PRISMATOLLO_BINARY,
                            {"--host", "headless", "--count-us", "1", "--verbose", "--keys", "3 d",
                             "--printer", "|sleep 10"},
                            settings));
  // Signalling straight after the start could stop the run in an earlier phase; the test first
  // waits until the program sits in a poll.
  ASSERT_TRUE(program.WaitUntilBlockedIn({SYS_poll, SYS_ppoll}, 20s));
  program.Signal(SIGTERM);
  EXPECT_EQ(program.Wait(20s), 128 + SIGTERM);
  // Read only after Wait, once the program has ended and its last line is written.
  const std::vector<std::string> lines = Lines(test::ReadFileBytes((dir_ / "err.txt").string()));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].starts_with("prismatollo: the run was stopped by SIGTERM after "))
      << lines[0];
}

}  // namespace
}  // namespace prismatollo
