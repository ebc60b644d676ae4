// Terminals of sizes no screen has: the game on a pseudo-terminal that
// reports 10000 x 10000 cells, or cells of 65535 x 65535 pixels, plays to
// the menu in bounded memory (the peak read from /proc) and ends as a
// signal ends it, not by a crash.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <ostream>
#include <string>

namespace prismatollo {
namespace {

using namespace std::chrono_literals;

constexpr long kMemoryLimitKb = 64 * 1024;
constexpr auto kEnough = 60s;

// The peak resident memory of process `pid` (VmHWM), in kB; -1 if unknown.
long PeakMemoryKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("VmHWM:")) return std::stol(line.substr(6));
  }
  return -1;
}

struct SizeCase {
  const char* name;
  winsize size;
};

void PrintTo(const SizeCase& c, std::ostream* os) {
  *os << c.name;
}

class HugeTerminal : public ::testing::TestWithParam<SizeCase> {};

TEST_P(HugeTerminal, PlaysToTheMenuInBoundedMemory) {
  winsize size = GetParam().size;
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    setenv("TERM", "xterm-256color", 1);
    setenv("COLORTERM", "truecolor", 1);
    unsetenv("TMUX");
    execl(PRISMATOLLO_BINARY, PRISMATOLLO_BINARY, "--host", "terminal", "--mute", "--count-us", "1",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  // Reads what the game sends; answers its question about the terminal as
  // one that speaks sixels, and waits for the menu's first choice.
  std::string seen;
  bool answered = false;
  bool menu = false;
  const auto deadline = std::chrono::steady_clock::now() + kEnough;
  while (!menu && std::chrono::steady_clock::now() < deadline) {
    pollfd ready{master, POLLIN, 0};
    if (poll(&ready, 1, 1000) <= 0) continue;
    char chunk[65536];
    const ssize_t got = read(master, chunk, sizeof chunk);
    if (got <= 0) break;
    seen.append(chunk, static_cast<std::size_t>(got));
    if (!answered && seen.find("\x1b[c") != std::string::npos) {
      const std::string reply = "\x1b[?62;4;22c";
      ASSERT_EQ(write(master, reply.data(), reply.size()), static_cast<ssize_t>(reply.size()));
      answered = true;
    }
    menu = seen.find("B e g i n") != std::string::npos;
    // Only the tail can hold the start of the marker.
    if (seen.size() > 64) seen.erase(0, seen.size() - 64);
  }
  const long peakKb = PeakMemoryKb(pid);
  kill(pid, SIGTERM);
  // Drains the leave sequence so that the game's last writes go through.
  int status = 0;
  for (int i = 0; i < 100 && waitpid(pid, &status, WNOHANG) == 0; ++i) {
    pollfd ready{master, POLLIN, 0};
    char chunk[4096];
    if (poll(&ready, 1, 100) > 0 && read(master, chunk, sizeof chunk) <= 0) break;
  }
  if (waitpid(pid, &status, WNOHANG) == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  close(master);
  EXPECT_TRUE(menu) << "the menu never came";
  EXPECT_GT(peakKb, 0);
  EXPECT_LT(peakKb, kMemoryLimitKb) << "peak memory " << peakKb << " kB";
  RecordProperty("peakMemoryKb", static_cast<int>(peakKb));
  // Ended by the TERM it was sent (status 128 + 15), not by a crash.
  ASSERT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
}

INSTANTIATE_TEST_SUITE_P(
    Terminal, HugeTerminal,
    ::testing::Values(SizeCase{"TenThousandSquareCells", {10000, 10000, 0, 0}},
                      SizeCase{"TenThousandSquareCellsOfSixPixels", {10000, 10000, 65535, 65535}},
                      SizeCase{"EightyByThirtyCellsOf65535Pixels", {30, 80, 65535, 65535}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace prismatollo
