// Giving the terminal back, the one part of the terminal session that
// signal handlers run too: what it needs is plain data saved beforehand,
// and all of it is async-signal-safe and bounded in time.
#pragma once

#include <termios.h>

#include <atomic>
#include <csignal>

#include "host/terminal/terminal_output.h"

namespace prismatollo {

// Whose the terminal is: the shell's, the game's, or being given back.
enum TerminalState : int { kTerminalFree = 0, kTerminalTaken = 1, kTerminalGivingBack = 2 };
enum class HeldError { Show, Keep };

// What a signal handler needs to give the terminal back: plain data,
// written before the state says the terminal is taken.
struct SavedTerminal {
  std::atomic<int> state{kTerminalFree};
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

extern SavedTerminal saved;

// The modes first (SIGTTOU held, so a background process is not stopped
// for it), then, when a frame was cut short, what the terminal has not read
// of it dropped, an open picture string closed and the leave sequence
// written; with HeldError::Show also what standard error held, and the
// session's own descriptors closed. Another thread already giving the
// terminal back is waited for; nothing when the terminal is not taken.
void GiveBack(HeldError held);

}  // namespace prismatollo
