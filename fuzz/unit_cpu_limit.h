// The fuzzers' hang detector, counted in the CPU one input's run spends
// rather than in the time that passes: the suite runs its fuzzers at the
// lowest priority beside busier work, where an input of a few milliseconds
// of CPU can wait many seconds for a core. libFuzzer's own limit counts
// passing time, so it stays only as a generous backstop (scripts/fuzz.sh),
// for a run that waits for ever without computing.
#pragma once

#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>

#include "platform/time_units.h"

namespace prismatollo {

// A run of one input spends milliseconds; one that spends this much has hung.
inline constexpr std::chrono::seconds kFuzzHangCpu{20};

// While one lives, the process ends (abort, which libFuzzer reports as a
// deadly signal, saving the input) once it has spent `limit` of CPU, user
// and system, from the moment it was made.
class UnitCpuLimit {
 public:
  explicit UnitCpuLimit(std::chrono::microseconds limit) {
    static const bool installed = InstallHandler();
    static_cast<void>(installed);
    Arm(limit);
  }
  ~UnitCpuLimit() { Arm(std::chrono::microseconds{0}); }
  UnitCpuLimit(const UnitCpuLimit&) = delete;
  UnitCpuLimit& operator=(const UnitCpuLimit&) = delete;

 private:
  static void OnLimit(int) {
    static constexpr char kMessage[] = "fuzzing: one input ran past its CPU limit: it has hung\n";
    static_cast<void>(!write(STDERR_FILENO, kMessage, sizeof kMessage - 1));
    std::abort();
  }

  static bool InstallHandler() {
    struct sigaction action = {};
    action.sa_handler = OnLimit;
    sigemptyset(&action.sa_mask);
    sigaction(SIGPROF, &action, nullptr);
    return true;
  }

  // Zero disarms.
  static void Arm(std::chrono::microseconds limit) {
    itimerval timer = {};
    timer.it_value.tv_sec = static_cast<time_t>(limit.count() / kMicrosecondsPerSecond);
    timer.it_value.tv_usec = static_cast<suseconds_t>(limit.count() % kMicrosecondsPerSecond);
    setitimer(ITIMER_PROF, &timer, nullptr);
  }
};

}  // namespace prismatollo
