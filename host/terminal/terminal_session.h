// The terminal as the game found it and as the game uses it: raw input,
// the alternate screen, no cursor. However the run ends (its end, an
// exception, a stop or hang-up signal, a crash), the terminal is given
// back as it was and what went to standard error meanwhile is shown.
#pragma once

#include <string>

namespace prismatollo {

class TerminalSession {
 public:
  TerminalSession() = default;
  ~TerminalSession() { Leave(); }
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  // Saves the settings of the terminal on standard input and output, puts
  // it in raw mode on the alternate screen and holds standard error back
  // until Leave. False, with a one-line reason, when it cannot.
  bool Enter(std::string& error);

  // Gives the terminal back and shows what standard error held. Safe to
  // call more than once.
  void Leave();

  // The descriptor frames are written to (non-blocking, so a slow link
  // never holds the game up) and the one keys are read from.
  int outputFd() const;
  int inputFd() const;
};

// Catches SIGWINCH from now on; true once for each batch of size changes.
void InstallResizeSignal();
bool TakeResize();

}  // namespace prismatollo
