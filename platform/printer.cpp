#include "platform/printer.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/runtime.h"

extern char** environ;

namespace prismatollo {

namespace {

constexpr char kSpoolerPrefix = '|';
constexpr const char* kShellPath = "/bin/sh";
constexpr mode_t kPrintoutPermissions = 0644;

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

}  // namespace

Printer::Printer(std::string destination) : destination_(std::move(destination)) {}

Printer::~Printer() {
  Release();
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
  // Appending: an earlier printout is never overwritten. Opening without
  // waiting lets a pipe with no reader fail at once rather than hang.
  const int fd =
      open(destination_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK,
           kPrintoutPermissions);
  if (fd < 0) RaiseFatal(PrinterError(errno));
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0) {
    const int error = errno;
    close(fd);
    RaiseFatal(PrinterError(error));
  }
  fd_ = fd;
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
  fd_ = ends[1];
  childPid_ = pid;
}

void Printer::WriteAll(const char* bytes, std::size_t count) {
  SigpipeBlock block;
  while (count > 0) {
    const ssize_t written = write(fd_, bytes, count);
    if (written < 0) {
      const int error = errno;
      if (error == EINTR) continue;
      if (error == EPIPE) block.Consume();
      Release();  // the run ends here; its own result no longer matters
      RaiseFatal(PrinterError(error));
    }
    bytes += written;
    count -= static_cast<std::size_t>(written);
  }
}

int Printer::Release() {
  int failure = 0;
  if (fd_ >= 0) {
    if (close(fd_) != 0 && errno != EINTR) failure = static_cast<int>(PrinterError(errno));
    fd_ = -1;
  }
  if (childPid_ > 0) {
    int status = 0;
    pid_t reaped = -1;
    do {
      reaped = waitpid(childPid_, &status, 0);
    } while (reaped < 0 && errno == EINTR);
    // ECHILD: someone reaps children for us, so the result is unknown.
    const bool succeeded = (reaped < 0 && errno == ECHILD) ||
                           (reaped == childPid_ && WIFEXITED(status) && WEXITSTATUS(status) == 0);
    if (!succeeded) failure = static_cast<int>(ErrorCode::DeviceFault);
    childPid_ = -1;
  }
  return failure;
}

}  // namespace prismatollo
