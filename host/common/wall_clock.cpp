#include "host/common/wall_clock.h"

#include <chrono>
#include <ctime>

namespace prismatollo {

namespace {
constexpr std::int64_t kHundredthsPerSecond = 100;
constexpr std::int64_t kSecondsPerMinute = 60;
constexpr std::int64_t kMinutesPerHour = 60;
}  // namespace

std::int64_t LocalTimeOfDayHundredths() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&seconds, &local);
  const auto milliseconds =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  const std::int64_t secondsOfDay =
      (static_cast<std::int64_t>(local.tm_hour) * kMinutesPerHour + local.tm_min) *
          kSecondsPerMinute +
      local.tm_sec;
  return secondsOfDay * kHundredthsPerSecond + milliseconds / 10;
}

}  // namespace prismatollo
