/*
 * Forks the game onto a pseudo-terminal and keeps the master side, through which the test reads
 * and types. ReadUntil, ReadUntilQuiet and End all read through ReadOnce, which adds to the full
 * output and to a short tail, and answers the attributes query when the tail shows it. A game that
 * asks therefore gets no answer until the test reads.
 */
#include "terminal/pty_game.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string_view>
#include <utility>

namespace prismatollo::test {

namespace {

constexpr std::string_view kAttributesQuery = "\x1b[c";
// Kept between reads so that a marker split across two of them is still found; a marker should be
// no longer than this.
constexpr std::size_t kTailBytes = 256;

}  // namespace

PtyGame::PtyGame(winsize size, const std::vector<std::string>& arguments,
                 const std::vector<std::string>& environment, std::string attributes)
    : attributes_(std::move(attributes)) {
  const pid_t pid = forkpty(&master_, nullptr, nullptr, &size);
  if (pid < 0) return;
  if (pid == 0) {
    setenv("TERM", "xterm-256color", 1);
    setenv("COLORTERM", "truecolor", 1);
    unsetenv("TMUX");
    // putenv keeps the pointer, not a copy: the strings live on in the child until execv. Coming
    // after setenv, an entry can replace TERM.
    for (const std::string& entry : environment) putenv(const_cast<char*>(entry.c_str()));
    std::vector<const char*> argv = {PRISMATOLLO_BINARY, "--host", "terminal", "--mute"};
    for (const std::string& argument : arguments) argv.push_back(argument.c_str());
    argv.push_back(nullptr);
    execv(PRISMATOLLO_BINARY, const_cast<char* const*>(argv.data()));
    // _exit skips the exit handlers and stdio buffers copied from the test; End then reports 127.
    _exit(127);
  }
  pid_ = pid;
}

PtyGame::~PtyGame() {
  // After a normal End, pid_ is still set but the process is reaped, so status_ guards against
  // killing a stranger that got the same id.
  if (pid_ > 0 && status_ < 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0) close(master_);
}

bool PtyGame::ReadOnce(int waitMs, std::string& got) {
  pollfd ready{master_, POLLIN, 0};
  // Silence is not an end: it gives true with `got` left empty, and callers tell the two apart by
  // that.
  if (poll(&ready, 1, waitMs) <= 0) return true;
  char chunk[65536];
  const ssize_t count = read(master_, chunk, sizeof chunk);
  // Linux fails the read with EIO once the last descriptor of the game's side is closed.
  if (count <= 0) return false;
  got.assign(chunk, static_cast<std::size_t>(count));
  output_ += got;
  tail_ += got;
  if (!answered_ && tail_.find(kAttributesQuery) != std::string::npos) {
    answered_ = write(master_, attributes_.data(), attributes_.size()) > 0;
  }
  return true;
}

bool PtyGame::ReadUntil(const std::string& marker, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::string got;
  while (std::chrono::steady_clock::now() < deadline) {
    got.clear();
    if (!ReadOnce(100, got)) return false;
    if (tail_.find(marker) != std::string::npos) {
      // Also drops what followed the marker in the same read, so the next call matches only later
      // bytes.
      tail_.clear();
      return true;
    }
    if (tail_.size() > kTailBytes) tail_.erase(0, tail_.size() - kTailBytes);
  }
  return false;
}

bool PtyGame::ReadUntilQuiet(std::chrono::milliseconds quiet, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  auto last = std::chrono::steady_clock::now();
  std::string got;
  while (std::chrono::steady_clock::now() < deadline) {
    got.clear();
    if (!ReadOnce(50, got)) return false;
    if (tail_.size() > kTailBytes) tail_.erase(0, tail_.size() - kTailBytes);
    const auto now = std::chrono::steady_clock::now();
    // With `quiet` at 120 ms, empty reads end about 50, 100 and 150 ms after the last bytes, and
    // the third returns true.
    if (!got.empty()) {
      last = now;
    } else if (now - last >= quiet) {
      return true;
    }
  }
  return false;
}

void PtyGame::Type(const std::string& keys) {
  if (write(master_, keys.data(), keys.size()) < 0) return;
}

long PtyGame::PeakMemoryKb() const {
  std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    // From "VmHWM:   5120 kB", stol skips the blanks and stops at the unit, giving 5120. An ended
    // process has no such line, so ask before End.
    if (line.starts_with("VmHWM:")) return std::stol(line.substr(6));
  }
  return -1;
}

int PtyGame::End(int signo, std::chrono::milliseconds limit) {
  if (pid_ <= 0) return -1;
  if (signo != 0) kill(pid_, signo);
  // Reads on, so that the game's last writes go through.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  std::string got;
  while (waitpid(pid_, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
      // With pid_ cleared too, the destructor signals nothing and another End returns -1 at once.
      status_ = -1;
      pid_ = -1;
      return -1;
    }
    got.clear();
    // Once the terminal side is closed, only the wait is left.
    if (!ReadOnce(50, got)) usleep(10'000);
  }
  // What the game wrote just before it ended may still wait in the
  // terminal: read it all, up to the end of the terminal side.
  do {
    got.clear();
  } while (ReadOnce(0, got) && !got.empty());
  status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return status_;
}

}  // namespace prismatollo::test
