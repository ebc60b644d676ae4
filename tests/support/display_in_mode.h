// A new display set to each of the listed screen modes in turn: it stands
// in the last, as the modes before it left it.
#pragma once

#include <vector>

#include "platform/display.h"

namespace prismatollo::test {

inline Display InMode(const std::vector<int>& modes) {
  Display display;
  for (int mode : modes) display.SetScreenMode(static_cast<ScreenMode>(mode));
  return display;
}

}  // namespace prismatollo::test
