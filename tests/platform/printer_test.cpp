#include "platform/printer.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "platform/runtime.h"
#include "support/devices.h"
#include "support/output_files.h"

namespace prismatollo {
namespace {

namespace fs = std::filesystem;
using test::ReadFileBytes;

// A fresh directory for each test, removed afterwards.
class PrinterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "prismatollo-printer-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  fs::path dir_;
};

// The error number that `action` raised, or nullopt when it raised none.
std::optional<int> ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const FatalError& error) {
    return error.number();
  }
  return std::nullopt;
}

TEST_F(PrinterTest, EachLineIsItsTextThenCarriageReturnAndLineFeed) {
  const std::string out = Path("lpt1.txt");
  Printer printer(out);
  printer.PrinterLine("                                Donation Form");
  EXPECT_EQ(ReadFileBytes(out),
            "                                Donation Form\r\n");  // sent at once
  printer.PrinterLine("");
  printer.PrinterLine(std::string_view("a\0b", 3));
  printer.Close();
  using namespace std::string_literals;
  EXPECT_EQ(ReadFileBytes(out), "                                Donation Form\r\n\r\na\0b\r\n"s);
}

TEST_F(PrinterTest, AppendsToAnEarlierPrintoutAndCreatesTheFileReadable) {
  const std::string out = Path("lpt1.txt");
  { std::ofstream(out, std::ios::binary) << "earlier page\r\n"; }
  Printer printer(out);
  printer.PrinterLine("next");
  printer.Close();
  // After Close the port opens again on the next line and still appends.
  printer.PrinterLine("again");
  printer.Close();
  EXPECT_EQ(ReadFileBytes(out), "earlier page\r\nnext\r\nagain\r\n");

  const std::string fresh = Path("fresh.txt");
  const mode_t mask = umask(0);
  umask(mask);
  Printer second(fresh);
  second.PrinterLine("x");
  struct stat info {};
  ASSERT_EQ(stat(fresh.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0644 & ~mask);
}

TEST_F(PrinterTest, OpensOnlyOnFirstUse) {
  const std::string out = Path("never.txt");
  {
    Printer printer(out);
    printer.Close();
  }
  EXPECT_FALSE(fs::exists(out));
  Printer missing(Path("no/such/dir/out.txt"));
  EXPECT_EQ(ErrorOf([&] { missing.Close(); }), std::nullopt);
}

TEST_F(PrinterTest, FailuresToOpenOrWriteGiveThePortsErrors) {
  { std::ofstream(Path("plain")) << "not a directory"; }
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0644), 0);
  struct Case {
    std::string destination;
    int number;
  };
  const Case cases[] = {
      {Path("missing/out.txt"), 68},  // no such directory
      {Path("plain/out.txt"), 68},    // a file where a directory should be
      {dir_.string(), 68},            // a directory
      {Path("fifo"), 68},             // a pipe nobody reads
      {"", 68},
      {"|", 68},
      {test::FullDevice(dir_.string()), 27},  // no space left
  };
  for (const Case& c : cases) {
    // A machine without a full-disk device skips that case.
    if (c.number == 27 && c.destination.empty()) continue;
    Printer printer(c.destination);
    EXPECT_EQ(ErrorOf([&] { printer.PrinterLine("line"); }), c.number) << c.destination;
    EXPECT_EQ(ErrorOf([&] { printer.Close(); }), std::nullopt) << c.destination;
  }
  EXPECT_FALSE(fs::exists(Path("missing")));
}

TEST_F(PrinterTest, PipesLinesToASpooler) {
  const std::string out = Path("spooled.txt");
  Printer printer("|cat > '" + out + "'");
  printer.PrinterLine("first");
  printer.PrinterLine("second");
  printer.Close();  // waits for the spooler
  EXPECT_EQ(ReadFileBytes(out), "first\r\nsecond\r\n");
}

TEST_F(PrinterTest, ASpoolerThatFailsIsADeviceFault) {
  const std::string out = Path("spooled.txt");
  const std::string cases[] = {"|exit 3", "|false", "|cat > '" + out + "'; exit 3", "|kill -9 $$"};
  for (const std::string& spooler : cases) {
    Printer printer(spooler);
    // The failure shows on a write or, once the lines are in the pipe, on Close.
    std::optional<int> error = ErrorOf([&] {
      for (int i = 0; i < 3; ++i) printer.PrinterLine("line");
    });
    if (!error) error = ErrorOf([&] { printer.Close(); });
    EXPECT_EQ(error, 25) << spooler;
    EXPECT_EQ(ErrorOf([&] { printer.Close(); }), std::nullopt) << spooler;
  }
  // Lines that reached the spooler before it failed stay printed.
  EXPECT_EQ(ReadFileBytes(out), "line\r\nline\r\nline\r\n");
}

TEST_F(PrinterTest, ABrokenPipeIsADeviceFaultAndDoesNotKillTheProgram) {
  Printer printer("|exit 0");  // ends without reading a byte
  const std::string line(77, '-');
  const std::optional<int> error = ErrorOf([&] {
    // Far more than a pipe holds, so a write must meet the closed pipe.
    for (int i = 0; i < 100000; ++i) printer.PrinterLine(line);
  });
  EXPECT_EQ(error, 25);
  EXPECT_EQ(ErrorOf([&] { printer.Close(); }), std::nullopt);

  sigset_t pending;
  sigemptyset(&pending);
  sigpending(&pending);
  EXPECT_FALSE(sigismember(&pending, SIGPIPE));
  sigset_t blocked;
  pthread_sigmask(SIG_SETMASK, nullptr, &blocked);
  EXPECT_FALSE(sigismember(&blocked, SIGPIPE));
}

TEST_F(PrinterTest, TheDestructorClosesWithoutRaising) {
  const std::string out = Path("spooled.txt");
  {
    Printer printer("|cat > '" + out + "'; exit 3");
    printer.PrinterLine("kept");
  }
  EXPECT_EQ(ReadFileBytes(out), "kept\r\n");
}

}  // namespace
}  // namespace prismatollo
