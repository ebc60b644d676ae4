#include "host/common/signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "platform/runtime.h"

namespace prismatollo {

namespace {

// The mutable globals: a signal handler can reach nothing else.
volatile std::sig_atomic_t pendingStopSignal = 0;
int wakePipe[2] = {-1, -1};
volatile std::sig_atomic_t stopAtOnceDepth = 0;

// Ends the process by `signo` with its default action.
void DieBy(int signo) {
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
  if (stopAtOnceDepth > 0) DieBy(signo);
  pendingStopSignal = signo;
  if (wakePipe[1] >= 0) {
    const int saved = errno;
    const char byte = 1;
    (void)!write(wakePipe[1], &byte, 1);  // a full pipe is awake already
    errno = saved;
  }
}

void Catch(int signo) {
  struct sigaction action = {};
  action.sa_handler = NoteStopSignal;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART, so a blocking call returns and the wait notices at once;
  // SA_RESETHAND, so a run that stops reacting can still be killed.
  action.sa_flags = SA_RESETHAND;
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
  Catch(SIGINT);
  Catch(SIGTERM);
  Catch(SIGHUP);  // the terminal or the connection to it went away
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
