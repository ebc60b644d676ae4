#include "host/window/window_wait.h"

#include <SDL_syswm.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <thread>

#include "host/common/run_clock.h"
#include "host/common/signals.h"
#include "platform/time_units.h"

namespace prismatollo {

namespace {

// Where the connection cannot be watched: a stop signal is seen within
// this time even if it wakes nothing.
constexpr std::int64_t kFallbackBlockUs = 50'000;

}  // namespace

void EventWait::Attach(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  connection_ = -1;
  if (window != nullptr && SDL_GetWindowWMInfo(window, &info) == SDL_TRUE &&
      info.subsystem == SDL_SYSWM_X11 && info.info.x11.display != nullptr) {
    connection_ = ConnectionNumber(info.info.x11.display);
  }
}

void EventWait::Wait(std::int64_t timeoutUs) {
  if (timeoutUs <= 0) return;
  if (connection_ < 0) {
    const std::int64_t blockUs = std::min(timeoutUs, kFallbackBlockUs);
    if (blockUs >= kMicrosecondsPerMillisecond) {
      SDL_WaitEventTimeout(nullptr, static_cast<int>(blockUs / kMicrosecondsPerMillisecond));
    } else {
      std::this_thread::sleep_for(std::chrono::microseconds(blockUs));
    }
    return;
  }
  // Everything read from the connection so far goes to SDL's queue (and
  // what SDL has to send goes out), so that the poll waits only for what
  // is still to come.
  SDL_PumpEvents();
  if (SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) return;
  if (PendingStopSignal() != 0) return;
  pollfd watched[2] = {{connection_, POLLIN, 0}, {StopSignalWakeFd(), POLLIN, 0}};
  const nfds_t count = watched[1].fd >= 0 ? 2 : 1;
  timespec limit{};
  if (timeoutUs != kNoTime) {
    limit.tv_sec = static_cast<time_t>(timeoutUs / kMicrosecondsPerSecond);
    limit.tv_nsec =
        static_cast<long>(timeoutUs % kMicrosecondsPerSecond) * kNanosecondsPerMicrosecond;
  }
  ppoll(watched, count, timeoutUs == kNoTime ? nullptr : &limit, nullptr);
}

}  // namespace prismatollo
