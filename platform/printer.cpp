#include "platform/printer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <ctime>
#include <utility>

#include "platform/runtime.h"

extern char** environ;

namespace prismatollo {

namespace {

constexpr char kSpoolerPrefix = '|';
constexpr const char* kShellPath = "/bin/sh";
constexpr mode_t kPrintoutPermissions = 0644;
// How often a printout held by another run is tried again.
constexpr std::int64_t kLockRetryMs = 5;

// What the printer port would have reported for a failure of the host.
ErrorCode PrinterError(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
    case EACCES:
    case EPERM:
    case EROFS:
    case ENXIO:
    case ENODEV:
    case EISDIR:
      return ErrorCode::DeviceUnavailable;  // no such port, or not ours
    case EAGAIN:
    case EBUSY:
    case ETIMEDOUT:
      return ErrorCode::DeviceTimeout;  // not ready
    case ENOSPC:
    case EDQUOT:
      return ErrorCode::OutOfPaper;
    case EIO:
      return ErrorCode::DeviceIoError;
    default:
      return ErrorCode::DeviceFault;  // a broken pipe, among others
  }
}

// Keeps SIGPIPE from ending the program while a write is under way, so
// that a spooler that went away shows as EPIPE instead.
class SigpipeBlock {
 public:
  SigpipeBlock() {
    sigemptyset(&pipeOnly_);
    sigaddset(&pipeOnly_, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeOnly_, &previous_);
    sigset_t pending;
    sigemptyset(&pending);
    sigpending(&pending);
    wasPending_ = sigismember(&pending, SIGPIPE) == 1;
  }
  ~SigpipeBlock() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  SigpipeBlock(const SigpipeBlock&) = delete;
  SigpipeBlock& operator=(const SigpipeBlock&) = delete;

  // Drops the SIGPIPE that our own failed write raised.
  void Consume() {
    if (wasPending_) return;
    const timespec noWait{0, 0};
    sigtimedwait(&pipeOnly_, nullptr, &noWait);
  }

 private:
  sigset_t pipeOnly_{};
  sigset_t previous_{};
  bool wasPending_ = false;
};

// What ended a wait in poll().
enum class Woken { Ready, Stop, Interrupted, TimedOut };

// Waits until `fd` shows `events` or `stopFd` (when not -1) is readable,
// for at most `timeoutMs` (-1: no limit).
Woken WaitFor(int fd, short events, int stopFd, std::int64_t timeoutMs) {
  pollfd watched[2] = {{fd, events, 0}, {stopFd, POLLIN, 0}};
  const int timeout =
      timeoutMs < 0 ? -1 : static_cast<int>(std::min<std::int64_t>(timeoutMs, INT_MAX));
  const int ready = poll(watched, stopFd >= 0 ? 2 : 1, timeout);
  if (ready < 0) return Woken::Interrupted;  // EINTR; anything else shows on the next write
  if (ready == 0) return Woken::TimedOut;
  if (stopFd >= 0 && watched[1].revents != 0) return Woken::Stop;
  return Woken::Ready;
}

// The steady clock read straight from the system (where steady_clock reads
// it too): steady_clock::now() may throw an error whose message brings the
// whole of printf's formatting into the browser build, a tenth of its wasm.
std::chrono::steady_clock::time_point SteadyNow() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return std::chrono::steady_clock::time_point(
      std::chrono::duration_cast<std::chrono::steady_clock::duration>(
          std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec)));
}

std::int64_t MillisecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(SteadyNow() - start).count();
}

// A descriptor closed when it goes out of scope.
class OwnedFd {
 public:
  explicit OwnedFd(int fd) : fd_(fd) {}
  ~OwnedFd() {
    if (fd_ >= 0) close(fd_);
  }
  OwnedFd(const OwnedFd&) = delete;
  OwnedFd& operator=(const OwnedFd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

Printer::Printer(std::string destination, PrinterWaits waits)
    : destination_(std::move(destination)), waits_(std::move(waits)) {}

Printer::~Printer() {
  try {
    Release();
  } catch (...) {
    // A stop while the spooler finishes: it finishes alone, and the stop
    // signal still decides how the run ends.
  }
}

void Printer::PrinterLine(std::string_view text) {
  if (fd_ < 0) Open();
  line_.assign(text);
  line_ += '\r';
  line_ += '\n';
  WriteAll(line_.data(), line_.size());
}

void Printer::Close() {
  const int failure = Release();
  if (failure != 0) RaiseFatal(static_cast<ErrorCode>(failure));
}

void Printer::Open() {
  if (destination_.empty()) RaiseFatal(ErrorCode::DeviceUnavailable);
  if (destination_.front() == kSpoolerPrefix) {
    OpenSpooler(destination_.substr(1));
  } else {
    OpenFile();
  }
}

void Printer::OpenFile() {
  // Appending: an earlier printout is never overwritten. Without waiting:
  // a pipe with no reader fails at once rather than hang, and a printer
  // that is slow to take a line is waited for in WriteAll, where a stop
  // and the time-out are seen.
  const int fd =
      open(destination_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK,
           kPrintoutPermissions);
  if (fd < 0) RaiseFatal(PrinterError(errno));
  fd_ = fd;
  struct stat found = {};
  if (fstat(fd_, &found) == 0 && S_ISREG(found.st_mode)) LockPrintout();
}

void Printer::LockPrintout() {
  // Held until the port is released, so that runs printing into one file
  // at once append whole forms one after the other. The lock has no
  // descriptor to wait on: it is tried again every few milliseconds, with
  // the stop pipe watched in between.
  const auto start = SteadyNow();
  while (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) {
      StopIfAsked();
      continue;
    }
    if (errno != EWOULDBLOCK) return;  // a file system without locks: print as before
    const std::int64_t left = waits_.timeoutMs - MillisecondsSince(start);
    if (left <= 0) {
      Release(SpoolerResult::Ignore);
      RaiseFatal(ErrorCode::DeviceTimeout);  // taken by another run for too long: not ready
    }
    const int retryMs = static_cast<int>(std::min(left, kLockRetryMs));
    if (waits_.stopFd < 0) {
      poll(nullptr, 0, retryMs);
    } else if (WaitFor(waits_.stopFd, POLLIN, -1, retryMs) != Woken::TimedOut) {
      StopIfAsked();
    }
  }
}

void Printer::OpenSpooler(const std::string& command) {
  if (command.empty()) RaiseFatal(ErrorCode::DeviceUnavailable);
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) RaiseFatal(PrinterError(errno));

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, ends[0], STDIN_FILENO);

  // The spooler starts with the usual signals, whatever this process does.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  sigset_t pipeOnly;
  sigemptyset(&pipeOnly);
  sigaddset(&pipeOnly, SIGPIPE);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &pipeOnly);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::string shellName = "sh";
  std::string option = "-c";
  std::string script = command;
  char* arguments[] = {shellName.data(), option.data(), script.data(), nullptr};
  pid_t pid = -1;
  const int spawnError = posix_spawn(&pid, kShellPath, &actions, &attributes, arguments, environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  close(ends[0]);
  if (spawnError != 0) {
    close(ends[1]);
    RaiseFatal(PrinterError(spawnError));
  }
  // Our end only: the spooler reads its input the usual way.
  const int flags = fcntl(ends[1], F_GETFL);
  if (flags >= 0) fcntl(ends[1], F_SETFL, flags | O_NONBLOCK);
  fd_ = ends[1];
  childPid_ = pid;
}

void Printer::WriteAll(const char* bytes, std::size_t count) {
  SigpipeBlock block;
  auto lastTaken = SteadyNow();
  while (count > 0) {
    const ssize_t written = write(fd_, bytes, count);
    if (written > 0) {
      bytes += written;
      count -= static_cast<std::size_t>(written);
      lastTaken = SteadyNow();
      continue;
    }
    const int error = written == 0 ? EAGAIN : errno;
    if (error == EINTR) {
      StopIfAsked();
      continue;
    }
    if (error == EAGAIN || error == EWOULDBLOCK) {
      if (WaitUntilWritable(lastTaken)) continue;
      Release(SpoolerResult::Ignore);
      RaiseFatal(ErrorCode::DeviceTimeout);
    }
    if (error == EPIPE) block.Consume();
    Release(SpoolerResult::Ignore);  // the run ends here; the spooler's result no longer matters
    RaiseFatal(PrinterError(error));
  }
}

bool Printer::WaitUntilWritable(std::chrono::steady_clock::time_point lastTaken) {
  while (true) {
    const std::int64_t left = waits_.timeoutMs - MillisecondsSince(lastTaken);
    if (left <= 0) return false;
    const Woken woken = WaitFor(fd_, POLLOUT, waits_.stopFd, left);
    if (woken == Woken::Ready) return true;
    if (woken == Woken::Stop || woken == Woken::Interrupted) StopIfAsked();
    if (woken == Woken::Stop) return true;  // not a stop after all: let the write tell
  }
}

int Printer::WaitForSpooler() {
  int status = 0;
  // A descriptor that turns readable when the spooler ends (no wrapper in
  // every C library yet, hence the system call; where there is none, the
  // blocking wait below, which a stop signal cuts short).
#ifdef SYS_pidfd_open
  const OwnedFd exited(static_cast<int>(syscall(SYS_pidfd_open, childPid_, 0)));
#else
  const OwnedFd exited(-1);
#endif
  while (true) {
    if (exited.get() >= 0) {
      const Woken woken = WaitFor(exited.get(), POLLIN, waits_.stopFd, -1);
      if (woken != Woken::Ready) {
        StopIfAsked();
        if (woken == Woken::Interrupted) continue;
      }
    }
    // Without a pidfd this blocks, and a stop signal cuts it short.
    const pid_t reaped = waitpid(childPid_, &status, 0);
    if (reaped == childPid_) return status;
    if (errno != EINTR) return -1;  // ECHILD: someone else collected it
    StopIfAsked();
  }
}

void Printer::StopIfAsked() {
  if (!waits_.endIfStopped) return;
  try {
    waits_.endIfStopped();
  } catch (...) {
    Release(SpoolerResult::Ignore);
    throw;
  }
}

int Printer::Release(SpoolerResult result) {
  int failure = 0;
  if (fd_ >= 0) {
    if (close(fd_) != 0 && errno != EINTR) failure = static_cast<int>(PrinterError(errno));
    fd_ = -1;
  }
  if (childPid_ > 0) {
    if (result == SpoolerResult::WaitFor) {
      const int status = WaitForSpooler();
      // A result that cannot be known is no proof that the form was printed.
      const bool succeeded = status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
      if (!succeeded) failure = static_cast<int>(ErrorCode::DeviceFault);
    }
    // Not waited for, a spooler finishes alone with what it was sent.
    childPid_ = -1;
  }
  return failure;
}

}  // namespace prismatollo
