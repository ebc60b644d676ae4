// Writing to a terminal that may take nothing for a long time (a stalled
// link): every wait is bounded, and all of it is async-signal-safe, so that
// a signal handler giving the terminal back uses it too.
#pragma once

#include <csignal>
#include <cstdint>
#include <string_view>

namespace prismatollo {

// Whether a stop signal (SIGINT, SIGTERM, SIGHUP) ends a wait for room.
enum class StopWatch { Stop, Ignore };

// Microseconds on the monotonic clock.
std::int64_t MonotonicUs();

// Waits until `fd` (non-blocking) has room, at most until `deadlineUs`;
// false when it has none by then or a watched stop signal came.
bool WaitForRoom(int fd, std::int64_t deadlineUs, StopWatch watch);

// Writes all of `bytes` to the non-blocking `fd`, waiting for room as
// WaitForRoom does; false when not all of it went.
bool WriteBounded(int fd, std::string_view bytes, std::int64_t deadlineUs, StopWatch watch);

// Writes all of `bytes` to a blocking `fd` (a file or a pipe).
void WriteBlocking(int fd, std::string_view bytes);

// Follows the bytes written to a terminal and tells whether they left a
// picture string (DCS, APC, OSC, PM or SOS: sixels, kitty and iTerm2
// pictures) open, so that it can be closed (ST) before anything else, and
// whether any was opened at all: once output the terminal had not read is
// dropped, it may have stopped inside any of them.
class PictureStringTracker {
 public:
  void Track(std::string_view bytes);
  bool open() const { return state_ == kInString || state_ == kInStringEscape; }
  bool opened() const { return opened_ != 0; }
  void Reset() {
    state_ = kText;
    opened_ = 0;
  }

 private:
  enum : int { kText, kEscape, kInString, kInStringEscape };
  volatile std::sig_atomic_t state_ = kText;
  volatile std::sig_atomic_t bellEnds_ = 0;  // an OSC string also ends at BEL
  volatile std::sig_atomic_t opened_ = 0;
};

}  // namespace prismatollo
