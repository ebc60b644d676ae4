// A printer that takes part of the donation form and then fails: the run
// ends with "Device fault" (25), and what reached the paper stays there.
// A printout shared by runs printing at once: each form stays whole, and
// one held too long by another run is "Device timeout" (24).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.h"
#include "support/exit_statuses.h"
#include "support/expected_order_form.h"
#include "support/output_files.h"
#include "support/run_binary.h"

namespace prismatollo {
namespace {

namespace fs = std::filesystem;
using test::kDeviceFault;
using test::kDeviceTimeout;
using test::kSignalStatusBase;
using test::ReadFileBytes;
using test::RunPrismatollo;
using test::RunResult;
using test::RunSettings;

constexpr int kConcurrentRuns = 20;
// Far longer than any case takes when it works.
constexpr auto kRunLimit = std::chrono::seconds(60);

class PrinterFault : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = test::MakeTestDirectory("printer-fault"); }
  void TearDown() override { fs::remove_all(dir_); }

  // "3" and "d" wait in the buffer through the intro and the credits; the
  // key after the long wait answers the fatal error report.
  RunResult PrintForm(const std::string& printer) const {
    RunSettings settings;
    settings.workingDir = dir_.string();
    return RunPrismatollo(
        {"--host", "headless", "--keys", "3 d +60000 ENTER", "--printer", printer}, settings);
  }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  fs::path dir_;
};

// The first `count` lines of `text`, each with its 13 and 10.
std::string FirstLines(const std::string& text, int count) {
  std::size_t end = 0;
  for (int i = 0; i < count; ++i) end = text.find("\r\n", end) + 2;
  return text.substr(0, end);
}

TEST_F(PrinterFault, ASpoolerThatTakesPartOfTheFormAndFailsKeepsWhatItPrinted) {
  // The whole form, as a printer that works takes it.
  const RunResult good = PrintForm(Path("whole.txt"));
  ASSERT_EQ(good.exitStatus, 0) << good.err;
  const std::string form = ReadFileBytes(Path("whole.txt"));
  ASSERT_FALSE(form.empty());

  const std::string paper = Path("paper.txt");
  struct Case {
    std::string spooler;
    std::string kept;
  };
  const Case cases[] = {
      // Prints five lines, then reports a failure when it ends.
      {"|head -n 5 > '" + paper + "'; exit 1", FirstLines(form, 5)},
      // Prints twelve lines and dies.
      {"|head -n 12 > '" + paper + "'; kill -9 $$", FirstLines(form, 12)},
      // Jams in the middle of the first line of underscores.
      {"|head -c 60 > '" + paper + "'; exit 2", form.substr(0, 60)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spooler);
    fs::remove(paper);
    const RunResult run = PrintForm(c.spooler);
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitStatus, kDeviceFault) << run.err;
    EXPECT_EQ(run.err.find("ran out"), std::string::npos) << "the report got no key: " << run.err;
    EXPECT_EQ(ReadFileBytes(paper), c.kept);
  }
}

TEST_F(PrinterFault, SigtermWhileTheSpoolerFinishesEndsWith143AndKeepsTheForm) {
  const std::string paper = Path("paper.txt");
  const std::string printer = "|cat > '" + paper + "'; sleep 1";
  std::vector<std::string> args = {PRISMATOLLO_BINARY, "--host", "headless", "--keys", "3 d",
                                   "--printer",        printer};
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    execv(argv[0], argv.data());
    _exit(127);
  }
  // The form is sent at once; the program then waits for the spooler,
  // which ends a second after the form is whole on paper.
  const auto deadline = std::chrono::steady_clock::now() + kRunLimit;
  while (ReadFileBytes(paper) != test::ExpectedOrderForm() &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  kill(pid, SIGTERM);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
  EXPECT_EQ(ReadFileBytes(paper), test::ExpectedOrderForm());
}

TEST_F(PrinterFault, TwentyRunsPrintingIntoOneFileAtOnceLeaveTwentyWholeForms) {
  const std::string paper = Path("shared.txt");
  // Each run waits for its line on a FIFO, so that all of them start, and
  // print, at the same moment.
  const std::string go = Path("go");
  ASSERT_EQ(mkfifo(go.c_str(), 0600), 0);
  const std::string run = "read line < '" + go + "' && exec '" + PRISMATOLLO_BINARY +
                          "' --host headless --count-us 1 --keys '3 d' --printer '" + paper + "'";
  std::vector<test::ChildProcess> runs(kConcurrentRuns);
  for (test::ChildProcess& child : runs) ASSERT_TRUE(child.Start("/bin/sh", {"-c", run}));
  const int writer = open(go.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  for (test::ChildProcess& child : runs) {
    ASSERT_TRUE(child.WaitUntilBlockedIn({SYS_read}, std::chrono::seconds(20)));
  }
  const std::string lines(kConcurrentRuns, '\n');
  ASSERT_EQ(write(writer, lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
  close(writer);
  for (test::ChildProcess& child : runs) EXPECT_EQ(child.Wait(kRunLimit), 0);
  std::string expected;
  for (int i = 0; i < kConcurrentRuns; ++i) expected += test::ExpectedOrderForm();
  EXPECT_EQ(ReadFileBytes(paper), expected);
}

// The test holds the printout's lock as another run printing would.
class HeldPrintout {
 public:
  explicit HeldPrintout(const std::string& path)
      : fd_(open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644)) {
    EXPECT_GE(fd_, 0);
    EXPECT_EQ(flock(fd_, LOCK_EX | LOCK_NB), 0);
  }
  ~HeldPrintout() { close(fd_); }
  HeldPrintout(const HeldPrintout&) = delete;
  HeldPrintout& operator=(const HeldPrintout&) = delete;

 private:
  int fd_;
};

TEST_F(PrinterFault, APrintoutHeldByAnotherRunBeyondTheTimeoutIsDeviceTimeoutAndAStopEndsTheWait) {
  const std::string paper = Path("held.txt");
  const HeldPrintout held(paper);
  test::ChildSettings settings;
  settings.workingDir = dir_.string();
  settings.errFile = Path("err.txt");
  const std::vector<std::string> printTheForm = {"--host", "headless",         "--count-us", "1",
                                                 "--keys", "3 d +60000 ENTER", "--printer",  paper};

  test::ChildProcess timedOut;
  std::vector<std::string> args = printTheForm;
  args.insert(args.end(), {"--printer-timeout", "1"});
  ASSERT_TRUE(timedOut.Start(PRISMATOLLO_BINARY, args, settings));
  EXPECT_EQ(timedOut.Wait(kRunLimit), kDeviceTimeout) << ReadFileBytes(Path("err.txt"));
  EXPECT_GE(timedOut.waited(), std::chrono::seconds(1));

  // Waiting for the lock with the whole default time-out before it, the
  // run still ends at once on a stop.
  test::ChildProcess stopped;
  ASSERT_TRUE(stopped.Start(PRISMATOLLO_BINARY, printTheForm, settings));
  ASSERT_TRUE(stopped.WaitUntilCatching(SIGTERM, std::chrono::seconds(20)));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // into the wait for the lock
  stopped.Signal(SIGTERM);
  EXPECT_EQ(stopped.Wait(kRunLimit), kSignalStatusBase + SIGTERM) << ReadFileBytes(Path("err.txt"));
  EXPECT_LT(stopped.waited(), std::chrono::seconds(20));
  EXPECT_EQ(ReadFileBytes(paper), "");
}

}  // namespace
}  // namespace prismatollo
