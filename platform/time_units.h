// Units of time, each written once for the virtual PC and every host.
#pragma once

#include <cstdint>
#include <limits>

namespace prismatollo {

constexpr std::int64_t kNanosecondsPerMicrosecond = 1000;
constexpr std::int64_t kMicrosecondsPerMillisecond = 1000;
constexpr std::int64_t kMicrosecondsPerHundredth = 10'000;
constexpr std::int64_t kMicrosecondsPerSecond = 1'000'000;
constexpr std::int64_t kMillisecondsPerSecond = 1000;
constexpr std::int64_t kHundredthsPerSecond = 100;
constexpr std::int64_t kSecondsPerMinute = 60;
constexpr std::int64_t kMinutesPerHour = 60;
constexpr std::int64_t kHoursPerDay = 24;
constexpr std::int64_t kSecondsPerDay = kHoursPerDay * kMinutesPerHour * kSecondsPerMinute;
constexpr std::int64_t kHundredthsPerDay = kSecondsPerDay * kHundredthsPerSecond;

// No time at all: nothing is due, or a wait without end.
constexpr std::int64_t kNoTime = std::numeric_limits<std::int64_t>::max();

}  // namespace prismatollo
