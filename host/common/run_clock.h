// A host's real clock: microseconds since the host was made, on the
// monotonic clock (the window and the terminal).
#pragma once

#include <chrono>
#include <cstdint>

#include "platform/time_units.h"

namespace prismatollo {

class RunClock {
 public:
  RunClock() : start_(std::chrono::steady_clock::now()) {}

  std::int64_t ElapsedUs() const {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                                 start_)
        .count();
  }

  // Leaves `durationUs` out of the time elapsed (a stretch the process
  // spent stopped), so that the clock goes on from where it stood.
  void LeaveOut(std::int64_t durationUs) { start_ += std::chrono::microseconds(durationUs); }

  // The start on the monotonic clock's own scale, for the trace.
  std::int64_t StartEpochUs() const {
    return std::chrono::duration_cast<std::chrono::microseconds>(start_.time_since_epoch()).count();
  }

 private:
  std::chrono::steady_clock::time_point start_;
};

}  // namespace prismatollo
