// The exit statuses the tests expect of a program they run: one that a
// signal ended reports 128 and the signal's number, as a shell does; the
// game ends a run with 24 ("Device timeout") when the printer stops
// answering and with 25 ("Device fault") when the printer fails.
#pragma once

namespace prismatollo::test {

inline constexpr int kSignalStatusBase = 128;
inline constexpr int kDeviceTimeout = 24;
inline constexpr int kDeviceFault = 25;

}  // namespace prismatollo::test
