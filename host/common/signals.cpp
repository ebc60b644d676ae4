#include "host/common/signals.h"

#include <csignal>

#include "platform/runtime.h"

namespace prismatollo {

namespace {

// The one mutable global: a signal handler can reach nothing else.
volatile std::sig_atomic_t pendingStopSignal = 0;

extern "C" void NoteStopSignal(int signo) {
  pendingStopSignal = signo;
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

void InstallStopSignals() {
  Catch(SIGINT);
  Catch(SIGTERM);
  Catch(SIGHUP);  // the terminal or the connection to it went away
}

int PendingStopSignal() {
  return pendingStopSignal;
}

void EndRunOnStopSignal() {
  if (const int signal = PendingStopSignal(); signal != 0)
    throw ProgramEnd{StatusForSignal(signal)};
}

}  // namespace prismatollo
