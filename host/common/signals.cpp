#include "host/common/signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>

#include "platform/runtime.h"

namespace prismatollo {

namespace {

// The mutable globals: a signal handler can reach nothing else.
volatile std::sig_atomic_t pendingStopSignal = 0;
int wakePipe[2] = {-1, -1};
volatile std::sig_atomic_t stopAtOnceDepth = 0;
std::atomic<void (*)()> beforeDeath{nullptr};

constexpr std::array<int, 3> kStopSignals{SIGINT, SIGTERM, SIGHUP};
// Every other catchable signal whose default action ends the process; the
// crash signals last.
constexpr std::array<int, 19> kFatalSignals{
    SIGQUIT, SIGUSR1,   SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGPIPE, SIGIO,
    SIGPWR,  SIGSTKFLT, SIGSEGV, SIGBUS,  SIGFPE,    SIGILL,  SIGABRT, SIGTRAP, SIGSYS};

// Ends the process by `signo` with its default action, once the hook has
// given back what must be given back.
[[noreturn]] void DieBy(int signo) {
  if (void (*hook)() = beforeDeath.load(); hook != nullptr) hook();
  struct sigaction action = {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signo, &action, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signo);
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  raise(signo);
  _exit(StatusForSignal(signo));  // should the signal be held back after all
}

extern "C" void NoteStopSignal(int signo) {
  // A second one, or one while nothing would see it: the process ends now.
  if (stopAtOnceDepth > 0 || pendingStopSignal != 0) DieBy(signo);
  pendingStopSignal = signo;
  if (wakePipe[1] >= 0) {
    const int saved = errno;
    const char byte = 1;
    (void)!write(wakePipe[1], &byte, 1);  // a full pipe is awake already
    errno = saved;
  }
}

extern "C" void DieOfSignal(int signo) {
  DieBy(signo);
}

void Catch(int signo, void (*handler)(int)) {
  struct sigaction action = {};
  action.sa_handler = handler;
  // Every ending signal waits while a handler runs on this thread, so that
  // a second one cannot cut the first one's work short. No SA_RESTART, so
  // a blocking call returns and the wait notices at once. Not one-shot: a
  // second signal is handled too, and ends the process (see DieBy).
  action.sa_mask = EndingSignals();
  action.sa_flags = 0;
  sigaction(signo, &action, nullptr);
}

}  // namespace

void SettleProcess() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // open() takes the lowest free number, which is this one.
    const int opened = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) close(opened);
  }
  struct sigaction action = {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(SIGCHLD, &action, nullptr);
}

void InstallStopSignals() {
  if (wakePipe[0] < 0 && pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0)
    wakePipe[0] = wakePipe[1] = -1;
  // SIGHUP: the terminal or the connection to it went away.
  for (const int signo : kStopSignals) Catch(signo, NoteStopSignal);
}

void InstallFatalSignals() {
  auto install = [](int signo) {
    struct sigaction current = {};
    if (sigaction(signo, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) return;
    Catch(signo, DieOfSignal);
  };
  for (const int signo : kFatalSignals) install(signo);
}

void SetBeforeSignalDeath(void (*hook)()) {
  beforeDeath.store(hook);
}

sigset_t EndingSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signo : kStopSignals) sigaddset(&set, signo);
  for (const int signo : kFatalSignals) sigaddset(&set, signo);
  return set;
}

int PendingStopSignal() {
  return pendingStopSignal;
}

int StopSignalWakeFd() {
  return wakePipe[0];
}

void EndRunOnStopSignal() {
  if (const int signal = PendingStopSignal(); signal != 0)
    throw ProgramEnd{StatusForSignal(signal)};
}

StopAtOnce::StopAtOnce() {
  stopAtOnceDepth = stopAtOnceDepth + 1;
  if (const int signo = PendingStopSignal(); signo != 0) DieBy(signo);
}

StopAtOnce::~StopAtOnce() {
  stopAtOnceDepth = stopAtOnceDepth - 1;
}

}  // namespace prismatollo
