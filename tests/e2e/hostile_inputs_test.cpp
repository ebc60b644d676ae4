// Inputs an adversarial user would give the built program: a key script
// without end, bytes a terminal acts on, options that clobber the printout,
// empty file names, a full disk, a standard output that takes nothing.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "host/common/option_table.h"
#include "support/child_process.h"
#include "support/devices.h"
#include "support/output_files.h"
#include "support/run_binary.h"

namespace prismatollo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace std::string_literals;
using test::Lines;
using test::ReadFileBytes;
using test::RunPrismatollo;
using test::RunResult;
using test::RunSettings;

// Gives the built program input that is oversized, malformed or contradictory, and checks that it
// ends with the right status and a short, printable message. The HostileInputs fixture gives each
// test a directory to run in and lists the files there, so a test can show that a refused run
// wrote nothing. FullDisk adds a small mounted file system that can be filled, for writes that
// fail part-way. Errors found before the run end with status 2, and output that cannot be written
// ends with status 1. The limit here is 16 * 1048576 = 16777216 bytes.
constexpr std::size_t kScriptLimit = 16u << 20;
constexpr std::string_view kUsagePrefix = "Usage: prismatollo ";

class HostileInputs : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = test::MakeTestDirectory("hostile-inputs"); }
  void TearDown() override { fs::remove_all(dir_); }

  // Relative names in the arguments land in the test directory, where Files() sees them. The time
  // limit ends a run that would otherwise read an endless input for ever.
  RunResult Run(const std::vector<std::string>& args) const {
    RunSettings settings;
    settings.workingDir = dir_.string();
    settings.timeoutS = 60;
    return RunPrismatollo(args, settings);
  }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  // Collects names only: a file that was overwritten in place does not show up, so tests that care
  // about contents compare the bytes separately.
  std::set<std::string> Files() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) names.insert(entry.path().filename());
    return names;
  }

  fs::path dir_;
};

bool AllPrintable(const std::string& text) {
  for (char byte : text) {
    // Bytes from 0x80 up are rejected whichever way char is signed: as negative values they are
    // below the blank, as positive ones they are above 0x7F. Of the control characters only the
    // newline passes, so a tab or carriage return fails too.
    if (byte != '\n' && (byte < ' ' || byte >= 0x7F)) return false;
  }
  return true;
}

TEST_F(HostileInputs, AKeysFilePastTheLimitIsOneLineAndNothingRuns) {
  // A script that fills the limit exactly still runs.
  {
    std::ofstream at(Path("at-limit.txt"), std::ios::binary);
    const std::string tail = "+100";
    // 16777212 blanks and the 4 characters of the tail make exactly the limit. The only real item
    // stands at the very end of the file.
    at << std::string(kScriptLimit - tail.size(), ' ') << tail;
  }
  // The small count shortens the pauses, so the run that is allowed to go ahead finishes quickly.
  const RunResult fits = Run({"--host", "headless", "--count-us", "1", "--keys-file",
                              "at-limit.txt", "--printer", Path("lpt1.txt")});
  EXPECT_EQ(fits.exitStatus, 0) << fits.err;

  {
    // 16777216 blanks and one key: a single byte too many.
    std::ofstream(Path("one-past.txt"), std::ios::binary) << std::string(kScriptLimit, ' ') << "1";
  }
  // The regular file ends one byte past the limit, while /dev/zero never ends, so the program has
  // to stop reading by itself.
  for (const std::string& file : {Path("one-past.txt"), "/dev/zero"s}) {
    SCOPED_TRACE(file);
    const std::set<std::string> before = Files();
    const RunResult result = Run({"--host", "headless", "--count-us", "1", "--keys-file", file,
                                  "--screenshot", "never.png"});
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitStatus, 2);
    const std::vector<std::string> lines = test::ErrorLines(result.err);
    // The message is cut to 500 characters in case the program echoes the script.
    ASSERT_EQ(lines.size(), 1u) << result.err.substr(0, 500);
    EXPECT_TRUE(lines[0].starts_with("prismatollo: --keys-file ")) << lines[0];
    EXPECT_NE(lines[0].find("16 MB"), std::string::npos) << lines[0];
    // With never.png absent, the refusal came before any screen was written.
    EXPECT_EQ(Files(), before);
  }
}

TEST_F(HostileInputs, BytesATerminalWouldActOnAreShownEscaped) {
  { std::ofstream(Path("keys.txt"), std::ios::binary) << "1 a\0b 2"s; }
  struct Case {
    std::vector<std::string> args;
    std::string shown;
  };
  // Each case pairs the arguments with the quoted form expected in the message: a control byte
  // becomes \x and two capital hex digits, and the printable characters around it stay. From a
  // script only the offending item is quoted, as in "1 \x1b[2J 2", where the keys 1 and 2 are left
  // out.
  const std::vector<Case> cases = {
      {{"--host", "headless", "--keys-file", "keys.txt"}, "\"a\\x00b\""},
      {{"--host", "headless", "--keys", "1 \x1b[2J 2"}, "\"\\x1B[2J\""},
      {{"--host", "\x1b]0;owned\x07"}, "\"\\x1B]0;owned\\x07\""},
      {{"--count-us", "1\r2"}, "\"1\\x0D2\""},
      {{"--\x1b[31m"}, "\"--\\x1B[31m\""},
      {{"stray\x08\x08"}, "\"stray\\x08\\x08\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    const RunResult result = Run(c.args);
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_NE(result.err.find(c.shown), std::string::npos) << result.err;
    // Finding the escaped form is not enough, since the raw bytes could still appear elsewhere in
    // the message.
    EXPECT_TRUE(AllPrintable(result.err)) << result.err;
  }
}

TEST_F(HostileInputs, EveryCommandLineErrorIsInPlainWordsNamingTheOption) {
  struct Case {
    std::vector<std::string> args;
    std::string line;
  };
  // The lines are compared in full, so any change to the wording has to be made here too. With
  // several stray arguments only the first is named, as the case with a, b and c shows.
  const std::vector<Case> cases = {
      {{"--host"}, "--host needs a value"},
      {{"--keys-file"}, "--keys-file needs a value"},
      {{"--version=x"}, "--version takes no value"},
      {{"--mute=1"}, "--mute takes no value"},
      {{"--help=1"}, "--help takes no value"},
      {{"a", "b", "c"}, "unexpected argument \"a\""},
      {{"-x"}, "unexpected argument \"-x\""},
      {{"--frobnicate"}, "unknown option \"--frobnicate\""},
      {{"--host", "headless", "--host", "window"}, "--host is given more than once"},
      {{"--host", "headless", "--keys", "1", "--keys-file", "k.txt"},
       "--keys-file cannot be used with --keys"},
      {{"--printer-timeout", "0"},
       "--printer-timeout must be a whole number of seconds from 1 to 86400, not \"0\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const RunResult result = Run(c.args);
    EXPECT_EQ(result.exitStatus, 2);
    const std::vector<std::string> lines = test::ErrorLines(result.err);
    // The error comes first and a usage line second.
    ASSERT_EQ(lines.size(), 2u) << result.err;
    EXPECT_EQ(lines[0], "prismatollo: " + c.line);
    EXPECT_TRUE(lines[1].starts_with(kUsagePrefix)) << lines[1];
  }
}

TEST_F(HostileInputs, AnEmptyFileNameIsTheSameErrorEverywhere) {
  // Covers names given as option values and, in the last case, a shot item in a script with
  // nothing after its colon.
  const std::vector<std::vector<std::string>> cases = {
      {"--screenshot", ""},
      {"--host", "headless", "--wav", ""},
      {"--printer", ""},
      {"--host", "headless", "--keys-file", ""},
      {"--host", "headless", "--keys", "1 shot: 2"},
  };
  for (const std::vector<std::string>& args : cases) {
    SCOPED_TRACE(args.back());
    const RunResult result = Run(args);
    EXPECT_EQ(result.exitStatus, 2);
    const std::vector<std::string> lines = test::ErrorLines(result.err);
    ASSERT_EQ(lines.size(), 2u) << result.err;
    EXPECT_NE(lines[0].find("the file name is empty"), std::string::npos) << lines[0];
    // Nothing else writes to this directory, so it stays empty through all the cases, and the
    // printer's default file must not appear either.
    EXPECT_TRUE(Files().empty());
  }
}

TEST_F(HostileInputs, AnOutputNamingThePrintoutIsRefusedAndThePrintoutKept) {
  const std::string printout = "printout.txt";
  { std::ofstream(Path(printout)) << "an earlier printout\r\n"; }
  // The link target is relative to the link's own directory, so it leads to the printout beside
  // it.
  fs::create_symlink(printout, dir_ / "link.txt");
  // A hard link has a path of its own and nothing to resolve. Only the identity of the file shows
  // that it is the printout.
  fs::create_hard_link(dir_ / printout, dir_ / "hard.txt");
  fs::create_directory(dir_ / "sub");
  // The same file in different spellings: plain, with a leading ./, absolute, through each kind of
  // link, and through a subdirectory, which has to exist for sub/.. to resolve.
  const std::vector<std::vector<std::string>> cases = {
      {"--wav", printout},
      {"--screenshot", printout},
      {"--wav", "./" + printout},
      {"--wav", Path(printout)},
      {"--screenshot", "link.txt"},
      {"--wav", "hard.txt"},
      {"--wav", "sub/../" + printout},
      {"--gif", printout},
  };
  for (const std::vector<std::string>& output : cases) {
    SCOPED_TRACE(output[1]);
    // The keys 3 and d print the order form, so a run that was not refused would touch the
    // printout.
    std::vector<std::string> args = {"--host", "headless", "--keys", "3 d", "--printer", printout};
    args.insert(args.end(), output.begin(), output.end());
    const RunResult result = Run(args);
    EXPECT_EQ(result.exitStatus, 2);
    const std::vector<std::string> lines = test::ErrorLines(result.err);
    ASSERT_EQ(lines.size(), 2u) << result.err;
    EXPECT_NE(lines[0].find("--printer and " + output[0]), std::string::npos) << lines[0];
    EXPECT_EQ(ReadFileBytes(Path(printout)), "an earlier printout\r\n");
  }
  // Devices are written through, never overwritten: both may be one.
  const RunResult discarded = Run({"--host", "headless", "--count-us", "1", "--keys", "3 d",
                                   "--printer", "/dev/null", "--wav", "/dev/null"});
  // Two outputs on one device are accepted, although the same pair on a regular file is refused
  // above.
  EXPECT_EQ(discarded.exitStatus, 0) << discarded.err;
}

// Every two outputs that name one file, on a host that has both, are
// refused before anything is opened or written, in a line naming both.
TEST_F(HostileInputs, EveryTwoOutputsNamingOneFileAreRefusedAndNothingIsWritten) {
  struct Output {
    std::vector<std::string> args;  // with NAME for the file's name
    std::string named;              // what the error line calls it
    HostSet hosts;
  };
  // The last entry has no NAME: its file name stands in keys.txt, written below. It has to stay
  // last, because the expected number of error lines is decided by looking at the second output of
  // a pair only.
  const std::vector<Output> outputs = {
      {{"--printer", "NAME"}, "--printer", kEveryHost},
      {{"--screenshot", "NAME"}, "--screenshot", kEveryHost},
      {{"--wav", "NAME"}, "--wav", kHeadlessHost},
      {{"--gif", "NAME"}, "--gif", kWindowHost | kHeadlessHost},
      {{"--record", "NAME"}, "--record", kWindowHost},
      {{"--trace", "NAME"}, "--trace", kWindowHost},
      {{"--keys", "1 shot:NAME 2"}, "--keys item 2: shot:", kHeadlessHost},
      {{"--keys-file", "keys.txt"}, "keys.txt:2: shot:", kHeadlessHost},
  };
  { std::ofstream(Path("keys.txt")) << "1\nshot:./same.out\n"; }
  const std::set<std::string> before = Files();
  // Works on its own copy of the arguments, so the table can be used again for the next pair. An
  // argument without NAME passes through unchanged.
  const auto named = [](std::vector<std::string> args, const std::string& name) {
    for (std::string& arg : args) {
      const std::size_t at = arg.find("NAME");
      if (at != std::string::npos) arg.replace(at, 4, name);
    }
    return args;
  };
  int pairs = 0;
  for (std::size_t a = 0; a < outputs.size(); ++a) {
    for (std::size_t b = a + 1; b < outputs.size(); ++b) {
      // The hosts are bits in a set, and the intersection holds those that accept both options.
      // --wav and --record share none, so they cannot meet in one run.
      const HostSet both = outputs[a].hosts & outputs[b].hosts;
      // --keys and --keys-file exclude each other and would be refused for that reason instead of
      // for the file name.
      const bool scripts =
          outputs[a].args[0].starts_with("--keys") && outputs[b].args[0].starts_with("--keys");
      if (both == 0 || scripts) continue;
      ++pairs;
      // Headless is preferred where both hosts would do. --gif with --record leaves only the
      // window host.
      const HostKind host = (both & kHeadlessHost) != 0 ? HostKind::Headless : HostKind::Window;
      std::vector<std::string> args = {"--host", std::string(HostNameOf(host))};
      for (const std::string& arg : named(outputs[a].args, "same.out")) args.push_back(arg);
      // The second output is spelled ./same.out and the first same.out, so comparing the texts
      // would not find the clash.
      for (const std::string& arg : named(outputs[b].args, "./same.out")) args.push_back(arg);
      std::string joined;
      for (const std::string& arg : args) joined += arg + " ";
      SCOPED_TRACE(joined);
      RunSettings settings;
      settings.workingDir = dir_.string();
      // Removes the usual ways to a display, so for the window host the refusal has to come
      // without one.
      settings.unsetEnv = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"};
      const RunResult result = RunPrismatollo(args, settings);
      EXPECT_EQ(result.exitStatus, 2);
      const std::vector<std::string> lines = test::ErrorLines(result.err);
      const bool fromFile = outputs[b].args[0] == "--keys-file";
      // An error located in a keys file is a single line, while one on the command line is
      // followed by the usage line.
      ASSERT_EQ(lines.size(), fromFile ? 1u : 2u) << result.err;
      EXPECT_NE(lines[0].find(outputs[a].named), std::string::npos) << lines[0];
      EXPECT_NE(lines[0].find(outputs[b].named), std::string::npos) << lines[0];
      EXPECT_NE(lines[0].find("name the same file"), std::string::npos) << lines[0];
      EXPECT_EQ(Files(), before);
    }
  }
  // Eight outputs make 28 pairs. Six have no common host (--record and --trace, each with --wav
  // and the two scripts) and one is the pair of scripts, which leaves 21. The number has to be
  // updated with the table, and it catches pairs that drop out unnoticed.
  EXPECT_EQ(pairs, 21);

  // The printer's default file counts too.
  const RunResult record = Run({"--host", "window", "--record", "prismatollo-printer.txt"});
  EXPECT_EQ(record.exitStatus, 2);
  EXPECT_NE(record.err.find("--printer and --record name the same file"), std::string::npos)
      << record.err;
  EXPECT_EQ(Files(), before);
}

// A small file system of its own, full to the last block.
class FullDisk : public HostileInputs {
 protected:
  void SetUp() override {
    HostileInputs::SetUp();
    disk_ = dir_ / "disk";
    fs::create_directory(disk_);
    // Mounting needs privileges the test may not have. GTEST_SKIP in SetUp leaves out the test
    // body, but TearDown still runs, which is why it looks at mounted_.
    if (mount("tmpfs", disk_.c_str(), "tmpfs", 0, "size=256k") != 0) {
      GTEST_SKIP() << "cannot mount a small file system here";
    }
    mounted_ = true;
  }
  void TearDown() override {
    // Must come before the base class removes the directory, since a mount point cannot be removed
    // while in use. MNT_DETACH takes it out of the tree even if something still holds it open.
    if (mounted_) umount2(disk_.c_str(), MNT_DETACH);
    HostileInputs::TearDown();
  }

  // Writes blocks of 4096 bytes until one fails. Flushing after each block brings the error to the
  // stream at once, and the next write then ends the loop. With 256k there is room for at most 64
  // blocks.
  void Fill() const {
    std::ofstream filler(disk_ / "filler", std::ios::binary);
    const std::string block(4096, 'f');
    while (filler.write(block.data(), block.size())) filler.flush();
  }

  fs::path disk_;
  bool mounted_ = false;
};

TEST_F(FullDisk, AScreenshotOrRecordingThatCannotBeWrittenLeavesTheFileItWouldReplace) {
  const std::string earlierShot = "an earlier screenshot";
  const std::string earlierWav = "an earlier recording";
  { std::ofstream(disk_ / "shot.png") << earlierShot; }
  { std::ofstream(disk_ / "run.wav") << earlierWav; }
  // Comes after the two earlier files, which need room of their own, and before the listing, so
  // that the filler counts among the expected names.
  Fill();
  std::set<std::string> before;
  for (const auto& entry : fs::directory_iterator(disk_)) before.insert(entry.path().filename());
  // The printer file is placed outside the full disk, so the errors come from the screenshot and
  // the recording.
  const RunResult result = Run({"--host", "headless", "--count-us", "1", "--keys", "+100",
                                "--screenshot", (disk_ / "shot.png").string(), "--wav",
                                (disk_ / "run.wav").string(), "--printer", Path("lpt1.txt")});
  EXPECT_EQ(result.exitStatus, 1) << result.err;
  const std::vector<std::string> lines = test::ErrorLines(result.err);
  ASSERT_GE(lines.size(), 2u) << result.err;
  EXPECT_TRUE(lines[0].starts_with("prismatollo: cannot write ")) << lines[0];
  EXPECT_TRUE(lines[1].starts_with("prismatollo: cannot write ")) << lines[1];
  // The old contents must survive byte for byte, so the program may not truncate a file before its
  // replacement is complete.
  EXPECT_EQ(ReadFileBytes((disk_ / "shot.png").string()), earlierShot);
  EXPECT_EQ(ReadFileBytes((disk_ / "run.wav").string()), earlierWav);
  std::set<std::string> after;
  for (const auto& entry : fs::directory_iterator(disk_)) after.insert(entry.path().filename());
  EXPECT_EQ(after, before) << "a temporary file was left";
}

TEST_F(HostileInputs, AHelpOrVersionThatCannotBeWrittenEndsWith1AndSaysSo) {
  const std::string full = test::FullDevice(dir_.string());
  // An empty path means that no such device could be had, and the test has nothing to write to.
  if (full.empty()) GTEST_SKIP() << "no full device here";
  for (const char* option : {"--help", "--version"}) {
    SCOPED_TRACE(option);
    test::ChildSettings settings;
    // Standard output goes to the full device and errors to a regular file, where the message can
    // still be read.
    settings.outFile = full;
    settings.errFile = Path("err.txt");
    test::ChildProcess program;
    ASSERT_TRUE(program.Start(PRISMATOLLO_BINARY, {option}, settings));
    // The text itself cannot be delivered, so the status has to tell the caller that --help or
    // --version did not succeed.
    EXPECT_EQ(program.Wait(20s), 1);
    const std::vector<std::string> lines = Lines(ReadFileBytes(Path("err.txt")));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("prismatollo: cannot write")) << lines[0];
  }
}

}  // namespace
}  // namespace prismatollo
