// Stopping a run from outside: SIGINT, SIGTERM and SIGHUP only raise a flag, and the
// hosts check it at their waiting points, so the run unwinds cleanly and
// still writes its outputs. Also the process state a run relies on, set
// right at start whatever the parent left.
#pragma once

#include <csignal>

namespace prismatollo {

// Opens any closed descriptor 0, 1 or 2 on /dev/null, so that no file or
// connection the program opens later takes its place and receives
// messages; and gives SIGCHLD its default action, so that a spooler's
// result can be collected even when the parent ignores the signal.
void SettleProcess();

// Catches SIGINT, SIGTERM and SIGHUP from now on. The first one only raises the
// flag; a second one ends the process by that signal, should a run hang,
// after the hook of SetBeforeSignalDeath has run.
void InstallStopSignals();

// Catches every other signal whose default action ends the process (QUIT,
// USR1, USR2, ALRM, VTALRM, PROF, XCPU, XFSZ, PIPE, IO, PWR, STKFLT and the
// crash signals SEGV, BUS, FPE, ILL, ABRT, TRAP, SYS) unless it is ignored:
// the hook of SetBeforeSignalDeath runs, then the signal ends the process
// as it would have.
void InstallFatalSignals();

// An async-signal-safe function that runs before a signal ends the process
// at once, on whichever thread took the signal (the terminal host gives
// the terminal back there). Null: none.
void SetBeforeSignalDeath(void (*hook)());

// The signals of InstallStopSignals and InstallFatalSignals, for a caller
// that must hold them back for a moment (pthread_sigmask).
sigset_t EndingSignals();

// The number of the stop signal that arrived, or 0.
int PendingStopSignal();

// A descriptor that becomes readable when a stop signal arrives, so that a
// host or the printer blocked in poll() wakes whichever thread the signal
// was given to; -1 before InstallStopSignals or when no pipe could be made.
int StopSignalWakeFd();

// The exit status of a run stopped by `signal`: 128 plus its number, as
// shells report it.
constexpr int StatusForSignal(int signal) {
  return 128 + signal;
}

// At a host's waiting point: throws ProgramEnd{StatusForSignal(signal)} when
// a stop signal has arrived.
void EndRunOnStopSignal();

// While one of these lives, no waiting point could act on a stop signal
// (a display starting up, an output file opening on a FIFO), so a stop
// signal ends the process at once, by that signal. One that arrived
// before also ends it, at construction.
class StopAtOnce {
 public:
  StopAtOnce();
  ~StopAtOnce();
  StopAtOnce(const StopAtOnce&) = delete;
  StopAtOnce& operator=(const StopAtOnce&) = delete;
};

}  // namespace prismatollo
