// Stopping a run from outside: SIGINT, SIGTERM and SIGHUP only raise a flag, and the
// hosts check it at their waiting points, so the run unwinds cleanly and
// still writes its outputs.
#pragma once

namespace prismatollo {

// Catches SIGINT, SIGTERM and SIGHUP from now on. The first one only raises the
// flag; a second one ends the process the usual way, should a run hang.
void InstallStopSignals();

// The number of the stop signal that arrived, or 0.
int PendingStopSignal();

// A descriptor that becomes readable when a stop signal arrives, so that a
// host blocked in poll() wakes whichever thread the signal was given to;
// -1 before InstallStopSignals or when no pipe could be made.
int StopSignalWakeFd();

// The exit status of a run stopped by `signal`: 128 plus its number, as
// shells report it.
constexpr int StatusForSignal(int signal) {
  return 128 + signal;
}

// At a host's waiting point: throws ProgramEnd{StatusForSignal(signal)} when
// a stop signal has arrived.
void EndRunOnStopSignal();

}  // namespace prismatollo
