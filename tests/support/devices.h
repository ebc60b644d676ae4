// Devices that tests need and a machine may lack.
#pragma once

#include <string>

namespace prismatollo::test {

// A character device that refuses every write with "no space left" (the
// kernel's full device): /dev/full, or, where a sandbox has none, a node
// of the same device made in `dir`. Empty when neither can be had.
std::string FullDevice(const std::string& dir);

}  // namespace prismatollo::test
