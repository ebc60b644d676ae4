#include "host/terminal/terminal_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/mman.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "host/common/signals.h"
#include "host/terminal/terminal_give_back.h"
#include "host/terminal/terminal_output.h"
#include "platform/time_units.h"

namespace prismatollo {

namespace {

constexpr char kEnterSequence[] =
    "\x1B[?1049h"  // the alternate screen
    "\x1B[?25l"    // no cursor
    "\x1B[?7l"     // no wrap at the last column: the bottom right cell never scrolls
    // No mouse reports, in any of their encodings: a click is no key.
    "\x1B[?1000l\x1B[?1002l\x1B[?1003l\x1B[?1005l\x1B[?1006l\x1B[?1015l"
    "\x1B[0m\x1B[2J";
// How long the terminal may take the enter sequence: a link that takes
// nothing is given up on.
constexpr std::int64_t kEnterWaitUs = 1'000'000;

// Lock-free, so that a handler may set them and the host take them at once.
std::atomic<int> resizePending{0};
std::atomic<int> stopPending{0};
std::atomic<int> continuePending{0};

void GiveBackBeforeDeath() {
  GiveBack(HeldError::Show);
}

void Wake() {
  if (saved.eventPipe[1] < 0) return;
  const int error = errno;
  const char byte = 1;
  (void)!write(saved.eventPipe[1], &byte, 1);  // a full pipe is awake already
  errno = error;
}

extern "C" void NoteResize(int) {
  resizePending = 1;
  Wake();
}

extern "C" void NoteStop(int) {
  stopPending = 1;
  Wake();
}

extern "C" void NoteContinue(int) {
  continuePending = 1;
  Wake();
}

void Catch(int signo, void (*handler)(int)) {
  struct sigaction action = {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;  // the event pipe wakes the waits
  sigaction(signo, &action, nullptr);
}

// Standard error goes to a memory file while the terminal is the game's,
// so that nothing written there is lost under the picture.
void HoldStandardError() {
  std::fflush(stderr);
  const int held = memfd_create("prismatollo-stderr", MFD_CLOEXEC);
  if (held < 0) return;
  const int standardError = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
  if (standardError < 0 || dup2(held, STDERR_FILENO) < 0) {
    close(held);
    if (standardError >= 0) close(standardError);
    return;
  }
  saved.savedStderr = standardError;
  saved.heldStderr = held;
}

// A descriptor of our own for `fd`'s terminal, so that making it
// non-blocking leaves the shell's alone; -1 when it has no name.
int OwnNonBlocking(int fd) {
  const char* name = ttyname(fd);
  if (name == nullptr) return -1;
  return open(name, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}

// Raw mode and the game's screen. False, with a reason, when the terminal
// refuses raw mode; true without taking it when a stop signal came while
// waiting in the background (the first wait then ends the run).
bool Take(std::string& error) {
  termios raw = saved.settings;
  raw.c_iflag &=
      ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  saved.state.store(kTerminalTaken);
  // In the background this stops the process (SIGTTOU) until the shell
  // brings it to the foreground.
  while (tcsetattr(saved.inputFd, TCSANOW, &raw) != 0) {
    if (errno == EINTR && PendingStopSignal() != 0) return true;
    if (errno == EINTR) continue;
    error = std::string("cannot set the terminal to raw input: ") + std::strerror(errno);
    GiveBack(HeldError::Keep);
    return false;
  }
  saved.modesSet = 1;
  saved.screenEntered = 1;
  WriteBounded(saved.outputFd, kEnterSequence, MonotonicUs() + kEnterWaitUs, StopWatch::Stop);
  return true;
}

}  // namespace

bool TerminalSession::Enter(std::string& error) {
  if (saved.state.load() != kTerminalFree) return true;
  saved.inputFd = STDIN_FILENO;
  if (tcgetattr(saved.inputFd, &saved.settings) != 0) {
    error = std::string("cannot read the terminal's settings: ") + std::strerror(errno);
    return false;
  }
  saved.outputFd = OwnNonBlocking(STDOUT_FILENO);
  if (saved.outputFd < 0) saved.outputFd = STDOUT_FILENO;
  saved.errorTerminal = isatty(STDERR_FILENO) != 0 ? OwnNonBlocking(STDERR_FILENO) : -1;
  if (saved.eventPipe[0] < 0 && pipe2(saved.eventPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    saved.eventPipe[0] = saved.eventPipe[1] = -1;
  }
  SetBeforeSignalDeath(GiveBackBeforeDeath);
  InstallFatalSignals();
  Catch(SIGWINCH, NoteResize);
  Catch(SIGTSTP, NoteStop);
  Catch(SIGCONT, NoteContinue);
  if (!Take(error)) return false;
  HoldStandardError();
  return true;
}

void TerminalSession::Leave() {
  GiveBack(HeldError::Show);
}

void TerminalSession::StopAndContinue() {
  if (saved.state.load() != kTerminalTaken) return;
  GiveBack(HeldError::Keep);
  // Stopped the way the terminal's own Ctrl+Z stops a job: the whole
  // process group, by the signal's default action.
  struct sigaction previous = {};
  struct sigaction stop = {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  sigaction(SIGTSTP, &stop, &previous);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, SIGTSTP);
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  kill(0, SIGTSTP);
  // Continued (or never stopped, in an orphaned process group).
  sigaction(SIGTSTP, &previous, nullptr);
  stopPending = 0;
  if (PendingStopSignal() != 0) return;  // the first wait ends the run
  // The settings as the shell left them are the ones to give back next.
  if (tcgetattr(saved.inputFd, &saved.settings) != 0) return;
  std::string error;
  Take(error);
}

int TerminalSession::outputFd() const {
  return saved.outputFd;
}

int TerminalSession::inputFd() const {
  return saved.inputFd;
}

int TerminalSession::eventFd() const {
  return saved.eventPipe[0];
}

TerminalEvents TerminalSession::TakeEvents() {
  char drained[64];
  while (saved.eventPipe[0] >= 0 && read(saved.eventPipe[0], drained, sizeof drained) > 0) {
  }
  TerminalEvents events;
  events.resized = resizePending.exchange(0) != 0;
  events.stopAsked = stopPending.exchange(0) != 0;
  events.continued = continuePending.exchange(0) != 0;
  return events;
}

ssize_t TerminalSession::WriteSome(std::string_view bytes) {
  const ssize_t written = write(saved.outputFd, bytes.data(), bytes.size());
  if (written > 0) saved.strings.Track(bytes.substr(0, static_cast<std::size_t>(written)));
  return written;
}

bool TerminalSession::WriteAll(std::string_view bytes, std::int64_t timeoutUs) {
  std::size_t done = 0;
  const std::int64_t deadlineUs = MonotonicUs() + timeoutUs;
  while (done < bytes.size()) {
    const ssize_t written = WriteSome(bytes.substr(done));
    if (written > 0) {
      done += static_cast<std::size_t>(written);
      continue;
    }
    if (written < 0 && errno != EAGAIN && errno != EINTR) return false;
    if (!WaitForRoom(saved.outputFd, deadlineUs, StopWatch::Stop)) return false;
  }
  return true;
}

void TerminalSession::NoteFrameCut(bool cut) {
  saved.frameCut = cut ? 1 : 0;
}

void TerminalSession::NoteAlternateScrollWasOn() {
  saved.alternateScrollWasOn = 1;
}

}  // namespace prismatollo
