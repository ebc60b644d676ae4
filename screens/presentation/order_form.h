// The donation form that the appeal prints.
#pragma once

#include "screens/screen.h"

namespace prismatollo {

class Pc;

// Prints the 22 lines of the donation form, then ends the program.
Screen OrderForm(Pc& pc);

}  // namespace prismatollo
