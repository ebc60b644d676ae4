// Stop signals where the program blocks, and surroundings a shell would
// not give it: a printer that takes nothing, a FIFO with no reader, an
// ignored SIGCHLD.
// The built program runs in each; the test waits until it blocks where
// the case says, then sends the signal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/exit_statuses.h"
#include "support/expected_order_form.h"
#include "support/output_files.h"
#include "support/run_binary.h"

namespace prismatollo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::ChildProcess;
using test::ChildSettings;
using test::kDeviceFault;
using test::kDeviceTimeout;
using test::kSignalStatusBase;
using test::ReadFileBytes;

// Far longer than any case takes when it works; a case that hangs fails
// after this instead of holding up the suite.
constexpr auto kEnough = 20s;
// "3" and "d" wait in the key buffer through the intro and the credits;
// the key after the long wait answers a fatal error report.
const std::vector<std::string> kPrintTheForm = {"--host", "headless", "--count-us",
                                                "1",      "--keys",   "3 d +60000 ENTER"};

// The system calls a blocked write or open may sleep in: the write or
// open itself, or the poll that waits for the descriptor.
constexpr std::initializer_list<long> kWriteWaits = {SYS_write,
#ifdef SYS_poll
                                                     SYS_poll,
#endif
                                                     SYS_ppoll};
constexpr std::initializer_list<long> kOpenWaits = {
#ifdef SYS_open
    SYS_open,
#endif
    SYS_openat};

class HostileSurroundings : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = test::MakeTestDirectory("hostile"); }
  void TearDown() override {
    for (int fd : heldFds_) close(fd);
    fs::remove_all(dir_);
  }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  ChildSettings InDir() const {
    ChildSettings settings;
    settings.workingDir = dir_.string();
    settings.errFile = Path("err.txt");
    return settings;
  }

  // A FIFO whose reader (this test) holds it open and never reads, already
  // full, so a write to it blocks.
  std::string FullFifo(const std::string& name) {
    const std::string path = Path(name);
    EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
    const int reader = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    const int writer = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    EXPECT_GE(reader, 0);
    EXPECT_GE(writer, 0);
    const std::string filler(4096, 'x');
    while (write(writer, filler.data(), filler.size()) > 0) {
    }
    EXPECT_EQ(errno, EAGAIN);
    heldFds_ = {reader, writer};
    return path;
  }

  fs::path dir_;
  std::vector<int> heldFds_;
};

std::vector<std::string> With(std::vector<std::string> args, const std::vector<std::string>& more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

TEST_F(HostileSurroundings, AStopWhileTheSpoolerFinishesEndsAtOnceAndTheFormStaysPrinted) {
  for (const int signo : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signo);
    const std::string paper = Path("paper.txt");
    const std::string spooler = Path("spooler.pid");
    fs::remove(paper);
    fs::remove(spooler);
    // Takes the whole form, then stays for ten minutes.
    const std::string printer =
        "|cat > '" + paper + "'; echo $$ > '" + spooler + "'; exec sleep 600";
    ChildProcess program;
    ASSERT_TRUE(
        program.Start(PRISMATOLLO_BINARY, With(kPrintTheForm, {"--printer", printer}), InDir()));
    // The spooler has seen the end of the form: the program waits for it.
    ASSERT_TRUE(test::WaitForFile(spooler, kEnough));
    program.Signal(signo);
    EXPECT_EQ(program.Wait(kEnough), kSignalStatusBase + signo) << ReadFileBytes(Path("err.txt"));
    EXPECT_EQ(ReadFileBytes(paper), test::ExpectedOrderForm());
    // The spooler is left to finish alone.
    const pid_t spoolerPid = std::stoi(ReadFileBytes(spooler));
    EXPECT_EQ(kill(spoolerPid, SIGKILL), 0) << "the program waited for the spooler";
  }
}

TEST_F(HostileSurroundings, AStopWhileAWriteToThePrinterIsBlockedEndsTheRun) {
  const std::string fifo = FullFifo("lpt1");
  ChildProcess program;
  ASSERT_TRUE(program.Start(PRISMATOLLO_BINARY, With(kPrintTheForm, {"--printer", fifo}), InDir()));
  ASSERT_TRUE(program.WaitUntilBlockedIn(kWriteWaits, kEnough));
  program.Signal(SIGTERM);
  EXPECT_EQ(program.Wait(kEnough), kSignalStatusBase + SIGTERM) << ReadFileBytes(Path("err.txt"));
}

TEST_F(HostileSurroundings, APrinterThatTakesNothingIsDeviceTimeout) {
  const std::string fifo = FullFifo("lpt1");
  ChildProcess program;
  ASSERT_TRUE(program.Start(
      PRISMATOLLO_BINARY,
      With(kPrintTheForm, {"--printer", fifo, "--printer-timeout", "1", "--screenshot", "end.png"}),
      InDir()));
  EXPECT_EQ(program.Wait(kEnough), kDeviceTimeout) << ReadFileBytes(Path("err.txt"));
  EXPECT_GE(program.waited(), 1s);
}

TEST_F(HostileSurroundings, AStopWhileAnOutputFileOpensOnAFifoEndsTheRun) {
  for (const char* option : {"--wav", "--screenshot"}) {
    SCOPED_TRACE(option);
    const std::string fifo = Path(std::string("out") + option);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ChildProcess program;
    ASSERT_TRUE(program.Start(PRISMATOLLO_BINARY,
                              {"--host", "headless", "--count-us", "1", "--keys", "+100", option,
                               fifo, "--printer", Path("lpt1.txt")},
                              InDir()));
    ASSERT_TRUE(program.WaitUntilBlockedIn(kOpenWaits, kEnough));
    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(kEnough), kSignalStatusBase + SIGTERM) << ReadFileBytes(Path("err.txt"));
  }
}

TEST_F(HostileSurroundings, WithSigchldIgnoredASpoolerStillReportsHowItEnded) {
  struct Case {
    std::string printer;
    int status;
  };
  const std::string paper = Path("paper.txt");
  for (const Case& c : {Case{"|/nonexistent/lp", kDeviceFault}, Case{"|exit 3", kDeviceFault},
                        Case{"|cat > '" + paper + "'", 0}}) {
    SCOPED_TRACE(c.printer);
    ChildSettings settings = InDir();
    settings.ignoreSigchld = true;
    ChildProcess program;
    ASSERT_TRUE(
        program.Start(PRISMATOLLO_BINARY, With(kPrintTheForm, {"--printer", c.printer}), settings));
    EXPECT_EQ(program.Wait(kEnough), c.status) << ReadFileBytes(Path("err.txt"));
  }
  EXPECT_EQ(ReadFileBytes(paper), test::ExpectedOrderForm());
}

}  // namespace
}  // namespace prismatollo
