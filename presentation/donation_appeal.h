#pragma once

#include "app/screen.h"

namespace prismatollo {

class Pc;

// The appeal; "D" or "d" goes on to the order form, any other key ends.
Screen DonationAppeal(Pc& pc);

// Prints the 22 lines of the donation form, then ends the program.
Screen OrderForm(Pc& pc);

}  // namespace prismatollo
