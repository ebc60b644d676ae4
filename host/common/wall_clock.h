// The time of day a virtual PC's clock shows: the machine's own clock at the
// start, moved on by the run's time.
#pragma once

#include <cstdint>

#include "platform/time_units.h"

namespace prismatollo {

// The local time of day in hundredths of a second since midnight.
std::int64_t LocalTimeOfDayHundredths();

// The time of day `elapsedUs` after a start at `startHundredths`, turning
// over at midnight.
constexpr std::int64_t TimeOfDayHundredthsAfter(std::int64_t startHundredths,
                                                std::int64_t elapsedUs) {
  return (startHundredths + elapsedUs / kMicrosecondsPerHundredth) % kHundredthsPerDay;
}

}  // namespace prismatollo
