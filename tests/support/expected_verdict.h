// The verdict's line for one colour component, as the game words it,
// written out independently of the program's own code.
#pragma once

#include <string>

namespace prismatollo::test {

// `component` is "Red", "Green" or "Blue"; `difference` is the player's
// level less the target's. The line carries the blanks the number's print
// form makes.
std::string ExpectedVerdictLine(const std::string& component, int difference);

}  // namespace prismatollo::test
