/*
 * Sends bytes to a terminal without letting a stalled one hold the program past a deadline, and
 * follows those bytes to know whether a control string was left open. WriteBounded writes until
 * the descriptor takes no more, then sleeps in WaitForRoom and tries again. Deadlines are absolute
 * times on the MonotonicUs clock, so one deadline covers all the retries of a write.
 */
#include "host/terminal/terminal_output.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "host/common/signals.h"
#include "platform/time_units.h"

namespace prismatollo {

namespace {

constexpr char kEsc = '\x1B';
constexpr char kBell = '\x07';

}  // namespace

std::int64_t MonotonicUs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * kMicrosecondsPerSecond +
         now.tv_nsec / kNanosecondsPerMicrosecond;
}

bool WaitForRoom(int fd, std::int64_t deadlineUs, StopWatch watch) {
  for (;;) {
    // Checked on each pass, so a signal that interrupts poll or wakes it through the second
    // descriptor ends the wait here.
    if (watch == StopWatch::Stop && PendingStopSignal() != 0) return false;
    const std::int64_t leftUs = deadlineUs - MonotonicUs();
    if (leftUs <= 0) return false;
    pollfd watched[2] = {{fd, POLLOUT, 0}, {StopSignalWakeFd(), POLLIN, 0}};
    const nfds_t count = watch == StopWatch::Stop && watched[1].fd >= 0 ? 2 : 1;
    // Rounded up: 1 us left gives 1 ms, where 0 would make poll return at once and the loop spin
    // until the deadline.
    const int timeoutMs =
        static_cast<int>((leftUs + kMicrosecondsPerMillisecond - 1) / kMicrosecondsPerMillisecond);
    const int ready = poll(watched, count, timeoutMs);
    if (ready < 0 && errno != EINTR) return false;
    if (ready > 0 && (watched[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return false;
    if (ready > 0 && (watched[0].revents & POLLOUT) != 0) return true;
  }
}

// The deadline counts only once a write makes no progress; bytes already taken stay sent when this
// returns false.
bool WriteBounded(int fd, std::string_view bytes, std::int64_t deadlineUs, StopWatch watch) {
  if (fd < 0) return false;
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
      continue;
    }
    if (written < 0 && errno != EAGAIN && errno != EINTR) return false;
    if (!WaitForRoom(fd, deadlineUs, watch)) return false;
  }
  return true;
}

void WriteBlocking(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

void PictureStringTracker::Track(std::string_view bytes) {
  // Worked on in locals and stored after the last byte: a handler that interrupts the loop reads
  // the values from before this call.
  int state = state_;
  int bellEnds = bellEnds_;
  int opened = opened_;
  for (const char byte : bytes) {
    switch (state) {
      case kText:
        if (byte == kEsc) state = kEscape;
        break;
      case kEscape:
        if (byte == 'P' || byte == '_' || byte == ']' || byte == '^' || byte == 'X') {
          state = kInString;
          bellEnds = byte == ']' ? 1 : 0;
          opened = 1;
        } else if (byte != kEsc) {
          state = kText;
        }
        break;
      case kInString:
        if (byte == kEsc) state = kInStringEscape;
        if (byte == kBell && bellEnds != 0) state = kText;
        break;
      default:  // kInStringEscape: ESC \ is the string terminator
        state = byte == '\\' ? kText : byte == kEsc ? kInStringEscape : kInString;
        break;
    }
  }
  state_ = state;
  bellEnds_ = bellEnds;
  opened_ = opened;
}

}  // namespace prismatollo
