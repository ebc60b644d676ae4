/*
 * Turns one reading of the system clock into hundredths of a second since local midnight:
 * localtime_r gives hours, minutes and seconds, the time since the epoch gives the fraction.
 */
#include "host/common/wall_clock.h"

#include <chrono>
#include <ctime>

#include "platform/time_units.h"

namespace prismatollo {

std::int64_t LocalTimeOfDayHundredths() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&seconds, &local);
  const auto milliseconds =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
      kMillisecondsPerSecond;
  const std::int64_t secondsOfDay =
      (static_cast<std::int64_t>(local.tm_hour) * kMinutesPerHour + local.tm_min) *
          kSecondsPerMinute +
      local.tm_sec;
  // 01:02:03.456 gives 372300 + 45 = 372345; the last millisecond digit is dropped.
  return secondsOfDay * kHundredthsPerSecond +
         milliseconds * kHundredthsPerSecond / kMillisecondsPerSecond;
}

}  // namespace prismatollo
