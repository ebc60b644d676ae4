#include "host/terminal/terminal_session.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

namespace prismatollo {

namespace {

constexpr char kEnterSequence[] =
    "\x1B[?1049h"  // the alternate screen
    "\x1B[?25l"    // no cursor
    "\x1B[?7l"     // no wrap at the last column: the bottom right cell never scrolls
    "\x1B[0m\x1B[2J";
constexpr char kLeaveSequence[] =
    "\x1B[0m"       // colours
    "\x1B[?7h"      // wrap again
    "\x1B[?25h"     // the cursor
    "\x1B[?1049l";  // the screen as it was

// What a signal handler needs to give the terminal back: plain data,
// written before the handlers are installed.
struct SavedTerminal {
  volatile std::sig_atomic_t active = 0;
  int inputFd = -1;
  int outputFd = -1;   // our own non-blocking descriptor of the terminal
  int restoreFd = -1;  // standard output, blocking, for the last words
  int savedStderr = -1;
  int heldStderr = -1;  // a memory file that holds standard error meanwhile
  termios settings{};
};
SavedTerminal saved;

volatile std::sig_atomic_t resizePending = 0;

constexpr std::array<int, 6> kCrashSignals{SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP};

void WriteAll(int fd, const char* bytes, std::size_t length) {
  while (length > 0) {
    const ssize_t written = write(fd, bytes, length);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    bytes += written;
    length -= static_cast<std::size_t>(written);
  }
}

// Async-signal-safe: only write, tcsetattr, dup2, lseek, read and close.
void RestoreTerminal() {
  if (saved.active == 0) return;
  saved.active = 0;
  WriteAll(saved.restoreFd, kLeaveSequence, sizeof kLeaveSequence - 1);
  tcsetattr(saved.inputFd, TCSANOW, &saved.settings);
  if (saved.savedStderr >= 0) {
    dup2(saved.savedStderr, STDERR_FILENO);
    close(saved.savedStderr);
    saved.savedStderr = -1;
  }
  if (saved.heldStderr >= 0) {
    // What was written to standard error during the run, now it can be read.
    lseek(saved.heldStderr, 0, SEEK_SET);
    char chunk[512];
    ssize_t got = 0;
    while ((got = read(saved.heldStderr, chunk, sizeof chunk)) > 0) {
      WriteAll(STDERR_FILENO, chunk, static_cast<std::size_t>(got));
    }
    close(saved.heldStderr);
    saved.heldStderr = -1;
  }
  if (saved.outputFd >= 0 && saved.outputFd != saved.restoreFd) close(saved.outputFd);
  saved.outputFd = -1;
}

extern "C" void RestoreAndCrash(int signo) {
  RestoreTerminal();
  signal(signo, SIG_DFL);
  raise(signo);
}

extern "C" void NoteResize(int) {
  resizePending = 1;
}

void InstallCrashHandlers() {
  for (const int signo : kCrashSignals) {
    struct sigaction action = {};
    action.sa_handler = RestoreAndCrash;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    sigaction(signo, &action, nullptr);
  }
}

// Standard error goes to a memory file while the terminal is the game's,
// so that nothing written there is lost under the picture.
void HoldStandardError() {
  std::fflush(stderr);
  const int held = memfd_create("prismatollo-stderr", MFD_CLOEXEC);
  if (held < 0) return;
  const int original = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
  if (original < 0 || dup2(held, STDERR_FILENO) < 0) {
    close(held);
    if (original >= 0) close(original);
    return;
  }
  saved.savedStderr = original;
  saved.heldStderr = held;
}

}  // namespace

bool TerminalSession::Enter(std::string& error) {
  if (saved.active != 0) return true;
  saved.inputFd = STDIN_FILENO;
  saved.restoreFd = STDOUT_FILENO;
  if (tcgetattr(saved.inputFd, &saved.settings) != 0) {
    error = std::string("cannot read the terminal's settings: ") + std::strerror(errno);
    return false;
  }
  // A descriptor of our own for the frames, so that making it non-blocking
  // leaves the shell's alone.
  saved.outputFd = -1;
  if (const char* name = ttyname(STDOUT_FILENO); name != nullptr) {
    saved.outputFd = open(name, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  }
  if (saved.outputFd < 0) saved.outputFd = STDOUT_FILENO;

  termios raw = saved.settings;
  raw.c_iflag &=
      ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  InstallCrashHandlers();
  saved.active = 1;
  if (tcsetattr(saved.inputFd, TCSANOW, &raw) != 0) {
    error = std::string("cannot set the terminal to raw input: ") + std::strerror(errno);
    RestoreTerminal();
    return false;
  }
  WriteAll(saved.restoreFd, kEnterSequence, sizeof kEnterSequence - 1);
  HoldStandardError();
  return true;
}

void TerminalSession::Leave() {
  RestoreTerminal();
}

int TerminalSession::outputFd() const {
  return saved.outputFd;
}

int TerminalSession::inputFd() const {
  return saved.inputFd;
}

void InstallResizeSignal() {
  struct sigaction action = {};
  action.sa_handler = NoteResize;
  sigemptyset(&action.sa_mask);
  sigaction(SIGWINCH, &action, nullptr);
}

bool TakeResize() {
  if (resizePending == 0) return false;
  resizePending = 0;
  return true;
}

}  // namespace prismatollo
