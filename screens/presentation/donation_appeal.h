#pragma once

#include "screens/screen.h"

namespace prismatollo {

class Pc;

// The appeal; "D" or "d" goes on to the order form, any other key ends.
Screen DonationAppeal(Pc& pc);

}  // namespace prismatollo
