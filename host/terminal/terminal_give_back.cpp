#include "host/terminal/terminal_give_back.h"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <string_view>

#include "host/common/signals.h"
#include "platform/time_units.h"

namespace prismatollo {

namespace {

constexpr char kLeaveSequence[] =
    "\x1B[0m"       // colours
    "\x1B[?7h"      // wrap again
    "\x1B[?25h"     // the cursor
    "\x1B)B"        // the second character set ASCII again (DEC line drawing was there)
    "\x1B[?1049l";  // the screen as it was
constexpr char kAlternateScrollOn[] = "\x1B[?1007h";
constexpr char kStringTerminator[] = "\x1B\\";
// How long the leave sequence with what standard error held may take: a
// link that takes nothing is given up on.
constexpr std::int64_t kGiveBackWaitUs = 800'000;
// How long the leave sequence waits behind what the terminal has not read
// before that is dropped to make room for it: a slow reader still gets the
// last frames, and a link that has stalled full of whole frames gets the
// leave sequence in the rest of the wait, where it would get none.
constexpr std::int64_t kLeaveBehindUnreadUs = 600'000;
// How long a signal handler waits for another thread's giving back.
constexpr std::int64_t kOtherRestoreWaitUs = 2'000'000;
constexpr long kRestorePollNs = 1'000'000;

// Async-signal-safe: drops what the terminal has not read, with SIGTTOU
// held so that a process in the background is not stopped for it; true
// when it was dropped.
bool DropUnread() {
  sigset_t jobSignals;
  sigemptyset(&jobSignals);
  sigaddset(&jobSignals, SIGTTOU);
  sigset_t previous;
  pthread_sigmask(SIG_BLOCK, &jobSignals, &previous);
  const bool dropped = tcflush(saved.outputFd, TCOFLUSH) == 0;
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return dropped;
}

// Async-signal-safe: restores the terminal's modes with SIGTTOU and SIGTTIN
// held, so that a process in the background is not stopped for it, and
// drops what the terminal has not read of a frame cut short; true when it
// dropped it.
bool RestoreModes() {
  if (saved.modesSet == 0) return false;
  sigset_t jobSignals;
  sigemptyset(&jobSignals);
  sigaddset(&jobSignals, SIGTTOU);
  sigaddset(&jobSignals, SIGTTIN);
  sigset_t previous;
  pthread_sigmask(SIG_BLOCK, &jobSignals, &previous);
  for (int tries = 0; tries < 3; ++tries) {
    if (tcsetattr(saved.inputFd, TCSANOW, &saved.settings) == 0 || errno != EINTR) break;
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  saved.modesSet = 0;
  return saved.frameCut != 0 && DropUnread();
}

// Async-signal-safe: the terminal's own screen again, after the string
// terminator when the terminal may be inside a picture string; false when
// not all of it went by `deadlineUs`.
bool WriteLeave(bool closeString, std::int64_t deadlineUs) {
  if (closeString &&
      !WriteBounded(saved.outputFd, kStringTerminator, deadlineUs, StopWatch::Ignore)) {
    return false;
  }
  if (!WriteBounded(saved.outputFd, kLeaveSequence, deadlineUs, StopWatch::Ignore)) return false;
  return saved.alternateScrollWasOn == 0 ||
         WriteBounded(saved.outputFd, kAlternateScrollOn, deadlineUs, StopWatch::Ignore);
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

}  // namespace

SavedTerminal saved;

// Async-signal-safe. The modes first, then the leave sequence, each bounded
// (what the terminal has not read is dropped when it holds the leave
// sequence up); another thread already giving the terminal back is waited
// for.
void GiveBack(HeldError held) {
  int expected = kTerminalTaken;
  if (!saved.state.compare_exchange_strong(expected, kTerminalGivingBack)) {
    if (expected == kTerminalGivingBack) {
      const timespec step{0, kRestorePollNs};
      const std::int64_t untilUs = MonotonicUs() + kOtherRestoreWaitUs;
      while (saved.state.load() == kTerminalGivingBack && MonotonicUs() < untilUs)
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
  const bool dropped = RestoreModes();
  if (saved.screenEntered != 0) {
    // Of output dropped the terminal may still have read some part (a
    // pseudo-terminal keeps what its reader's line discipline holds): it
    // may have stopped inside any picture string sent, open or closed
    // since.
    const bool closeString = saved.strings.open() || (dropped && saved.strings.opened());
    const std::int64_t behindUnreadUs = MonotonicUs() + kLeaveBehindUnreadUs;
    if (!WriteLeave(closeString, std::min(deadlineUs, behindUnreadUs)) && DropUnread()) {
      WriteLeave(saved.strings.opened(), deadlineUs);
    }
    saved.screenEntered = 0;
  }
  saved.strings.Reset();
  saved.frameCut = 0;
  if (held == HeldError::Show) {
    ShowHeldError(deadlineUs);
    CloseOwnDescriptors();
  }
  saved.state.store(kTerminalFree);
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

}  // namespace prismatollo
