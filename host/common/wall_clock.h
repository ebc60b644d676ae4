// The machine's own clock, as the virtual PC's time of day.
#pragma once

#include <cstdint>

namespace prismatollo {

// The local time of day in hundredths of a second since midnight.
std::int64_t LocalTimeOfDayHundredths();

}  // namespace prismatollo
