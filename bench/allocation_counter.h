// Counts every heap allocation of the benchmark program, so a benchmark
// can show that the work it times allocates nothing.
#pragma once

#include <cstdint>

namespace prismatollo::bench {

// Allocations made by this program so far (operator new of every kind).
std::int64_t AllocationCount();

}  // namespace prismatollo::bench
