// Two SIGTERMs in quick succession, as an impatient user or a supervisor
// sends them: the same moment (the kernel then delivers one) or a few
// milliseconds apart, when the first has been taken and the terminal is
// being given back.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <array>
#include <chrono>
#include <thread>

namespace prismatollo::test {

// The gap before the second SIGTERM of run `run` of a test: 0, 1, 2, 5 and
// 10 ms in turn.
inline std::chrono::milliseconds SecondSigtermGap(int run) {
  constexpr std::array<int, 5> kGapsMs = {0, 1, 2, 5, 10};
  return std::chrono::milliseconds(kGapsMs[static_cast<std::size_t>(run) % kGapsMs.size()]);
}

inline void TwoSigterms(pid_t pid, std::chrono::milliseconds gap) {
  kill(pid, SIGTERM);
  if (gap.count() > 0) std::this_thread::sleep_for(gap);
  kill(pid, SIGTERM);
}

}  // namespace prismatollo::test
