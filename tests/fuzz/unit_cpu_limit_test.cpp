// The fuzzers' hang limit counts CPU spent, never time waited: a run held
// back on a busy machine is not taken for a hang, and one that computes past
// the limit ends with the limit's message.
#include "fuzz/unit_cpu_limit.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <thread>

namespace prismatollo {
namespace {

using std::chrono::milliseconds;

// Computes until the process has spent `cpu` more of CPU.
void Compute(milliseconds cpu) {
  const std::clock_t start = std::clock();
  const auto ticks = static_cast<std::clock_t>(cpu.count() * CLOCKS_PER_SEC / 1000);
  volatile unsigned sink = 0;
  while (std::clock() - start < ticks) sink = sink + 1;
}

TEST(UnitCpuLimitDeathTest, EndsARunThatComputesPastIt) {
  EXPECT_DEATH(
      {
        const UnitCpuLimit limit(milliseconds{100});
        Compute(milliseconds{5000});
      },
      "fuzzing: one input ran past its CPU limit: it has hung");
}

TEST(UnitCpuLimit, LetsARunWaitAndIsGoneWithItsRun) {
  {
    const UnitCpuLimit limit(milliseconds{100});
    std::this_thread::sleep_for(milliseconds{400});
    Compute(milliseconds{50});
  }
  Compute(milliseconds{200});
  SUCCEED() << "waited four times its CPU limit, then computed past it once it was gone";
}

}  // namespace
}  // namespace prismatollo
