// The terminal as the game found it and as the game uses it: raw input,
// the alternate screen, no cursor, no mouse reports. However the run ends
// (its end, an exception, any signal that ends the process, a crash), the
// terminal is given back as it was and what went to standard error
// meanwhile is shown; nothing of that waits on a link that takes nothing.
// Job control as a shell expects: a stop gives the terminal back, a
// continue takes it again.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace prismatollo {

// What the session's signals asked for since the last TakeEvents.
struct TerminalEvents {
  bool resized = false;    // SIGWINCH
  bool stopAsked = false;  // SIGTSTP
  bool continued = false;  // SIGCONT: the screen may show anything now
};

class TerminalSession {
 public:
  TerminalSession() = default;
  ~TerminalSession() { Leave(); }
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  // Saves the settings of the terminal on standard input and output, puts
  // it in raw mode on the alternate screen, holds standard error back
  // until Leave and catches the signals of job control and every signal
  // that ends the process. False, with a one-line reason, when it cannot.
  // Started in the background, it waits stopped until brought to the
  // foreground, as a shell expects.
  bool Enter(std::string& error);

  // Gives the terminal back and shows what standard error held. Safe to
  // call more than once.
  void Leave();

  // Gives the terminal back, stops the process (and its process group) as
  // Ctrl+Z does, and once continued takes the terminal again; the screen
  // then shows nothing known.
  void StopAndContinue();

  // The descriptor frames are written to (non-blocking, so a slow link
  // never holds the game up) and the one keys are read from.
  int outputFd() const;
  int inputFd() const;
  // Readable once one of the session's signals came (see TakeEvents).
  int eventFd() const;
  TerminalEvents TakeEvents();

  // Writes what the terminal takes now of `bytes`, never waiting; the
  // count written, or -1 with errno (EAGAIN: nothing fits now). Notes a
  // picture string (sixels, kitty, iTerm2) left open, so that giving the
  // terminal back closes it first.
  ssize_t WriteSome(std::string_view bytes);
  // Writes all of `bytes`, waiting at most `timeoutUs` for room and never
  // past a stop signal; false when not all of it went.
  bool WriteAll(std::string_view bytes, std::int64_t timeoutUs);
  // A frame was left half written: what the terminal has not read of it
  // is dropped when the terminal is given back, so that the leave
  // sequence is not stuck behind it on a slow link.
  void NoteFrameCut(bool cut);
  // The terminal had alternate scroll (mode 1007) on before the session
  // turned it off: giving the terminal back turns it on again.
  void NoteAlternateScrollWasOn();
};

}  // namespace prismatollo
