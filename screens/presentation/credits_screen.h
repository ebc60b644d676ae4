#pragma once

#include "screens/screen.h"

namespace prismatollo {

class Pc;

// The credits in 80-column text mode, shown for a fixed time.
Screen CreditsScreen(Pc& pc);

}  // namespace prismatollo
