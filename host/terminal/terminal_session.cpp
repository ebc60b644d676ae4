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
constexpr char kLeaveSequence[] =
    "\x1B[0m"       // colours
    "\x1B[?7h"      // wrap again
    "\x1B[?25h"     // the cursor
    "\x1B)B"        // the second character set ASCII again (DEC line drawing was there)
    "\x1B[?1049l";  // the screen as it was
constexpr char kAlternateScrollOn[] = "\x1B[?1007h";
constexpr char kStringTerminator[] = "\x1B\\";
// How long the terminal may take the enter sequence, and the leave sequence
// with what standard error held: a link that takes nothing is given up on.
constexpr std::int64_t kEnterWaitUs = 1'000'000;
constexpr std::int64_t kGiveBackWaitUs = 800'000;
// How long a signal handler waits for another thread's giving back.
constexpr std::int64_t kOtherRestoreWaitUs = 2'000'000;
constexpr long kRestorePollNs = 1'000'000;

enum State : int { kFree = 0, kTaken = 1, kGivingBack = 2 };
enum class HeldError { Show, Keep };

// What a signal handler needs to give the terminal back: plain data,
// written before the state says the terminal is taken.
struct SavedTerminal {
  std::atomic<int> state{kFree};
  int inputFd = -1;
  int outputFd = -1;       // our own non-blocking descriptor of the terminal
  int errorTerminal = -1;  // the same for standard error's terminal, or -1
  int savedStderr = -1;
  int heldStderr = -1;  // a memory file that holds standard error meanwhile
  termios settings{};
  volatile std::sig_atomic_t modesSet = 0;
  volatile std::sig_atomic_t screenEntered = 0;
  volatile std::sig_atomic_t frameCut = 0;
  volatile std::sig_atomic_t alternateScrollWasOn = 0;
  PictureStringTracker strings;
  int eventPipe[2] = {-1, -1};
};
SavedTerminal saved;

// Lock-free, so that a handler may set them and the host take them at once.
std::atomic<int> resizePending{0};
std::atomic<int> stopPending{0};
std::atomic<int> continuePending{0};

// Async-signal-safe: restores the terminal's modes with SIGTTOU and SIGTTIN
// held, so that a process in the background is not stopped for it.
void RestoreModes() {
  if (saved.modesSet == 0) return;
  sigset_t jobSignals;
  sigemptyset(&jobSignals);
  sigaddset(&jobSignals, SIGTTOU);
  sigaddset(&jobSignals, SIGTTIN);
  sigset_t previous;
  pthread_sigmask(SIG_BLOCK, &jobSignals, &previous);
  for (int tries = 0; tries < 3; ++tries) {
    if (tcsetattr(saved.inputFd, TCSANOW, &saved.settings) == 0 || errno != EINTR) break;
  }
  if (saved.frameCut != 0) tcflush(saved.outputFd, TCOFLUSH);
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  saved.modesSet = 0;
}

// Async-signal-safe: what standard error held, now that it can be read.
void ShowHeldError(std::int64_t deadlineUs) {
  if (saved.savedStderr >= 0) {
    dup2(saved.savedStderr, STDERR_FILENO);
    close(saved.savedStderr);
    saved.savedStderr = -1;
  }
  if (saved.heldStderr < 0) return;
  lseek(saved.heldStderr, 0, SEEK_SET);
  char chunk[512];
  ssize_t got = 0;
  while ((got = read(saved.heldStderr, chunk, sizeof chunk)) > 0) {
    const std::string_view part(chunk, static_cast<std::size_t>(got));
    if (saved.errorTerminal >= 0) {
      if (!WriteBounded(saved.errorTerminal, part, deadlineUs, StopWatch::Ignore)) break;
    } else {
      WriteBlocking(STDERR_FILENO, part);  // a file or a pipe: it takes what comes
    }
  }
  close(saved.heldStderr);
  saved.heldStderr = -1;
}

void CloseOwnDescriptors() {
  for (int* fd : {&saved.outputFd, &saved.errorTerminal}) {
    if (*fd > STDERR_FILENO) close(*fd);
    *fd = -1;
  }
}

// Async-signal-safe. The modes first, then the leave sequence, each bounded;
// another thread already giving the terminal back is waited for.
void GiveBack(HeldError held) {
  int expected = kTaken;
  if (!saved.state.compare_exchange_strong(expected, kGivingBack)) {
    if (expected == kGivingBack) {
      const timespec step{0, kRestorePollNs};
      const std::int64_t untilUs = MonotonicUs() + kOtherRestoreWaitUs;
      while (saved.state.load() == kGivingBack && MonotonicUs() < untilUs)
        nanosleep(&step, nullptr);
    }
    return;
  }
  // No ending signal cuts this short on this thread; one that another
  // thread takes waits for it above.
  const sigset_t ending = EndingSignals();
  sigset_t previous;
  pthread_sigmask(SIG_BLOCK, &ending, &previous);
  const std::int64_t deadlineUs = MonotonicUs() + kGiveBackWaitUs;
  RestoreModes();
  if (saved.screenEntered != 0) {
    if (saved.strings.open()) {
      WriteBounded(saved.outputFd, kStringTerminator, deadlineUs, StopWatch::Ignore);
    }
    WriteBounded(saved.outputFd, kLeaveSequence, deadlineUs, StopWatch::Ignore);
    if (saved.alternateScrollWasOn != 0) {
      WriteBounded(saved.outputFd, kAlternateScrollOn, deadlineUs, StopWatch::Ignore);
    }
    saved.screenEntered = 0;
  }
  saved.strings.Reset();
  saved.frameCut = 0;
  if (held == HeldError::Show) {
    ShowHeldError(deadlineUs);
    CloseOwnDescriptors();
  }
  saved.state.store(kFree);
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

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
  const int original = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
  if (original < 0 || dup2(held, STDERR_FILENO) < 0) {
    close(held);
    if (original >= 0) close(original);
    return;
  }
  saved.savedStderr = original;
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
  saved.state.store(kTaken);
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
  if (saved.state.load() != kFree) return true;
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
  if (saved.state.load() != kTaken) return;
  GiveBack(HeldError::Keep);
  // Stopped the way the terminal's own Ctrl+Z stops a job: the whole
  // process group, by the signal's default action.
  struct sigaction original = {};
  struct sigaction stop = {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  sigaction(SIGTSTP, &stop, &original);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, SIGTSTP);
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  kill(0, SIGTSTP);
  // Continued (or never stopped, in an orphaned process group).
  sigaction(SIGTSTP, &original, nullptr);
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
