// The donation form as the printer must receive it, written out from the
// form's table independently of the program's own code.
#pragma once

#include <string>

namespace prismatollo::test {

// The 22 lines, each ended by 13 and 10.
std::string ExpectedOrderForm();

}  // namespace prismatollo::test
