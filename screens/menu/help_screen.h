#pragma once

#include "screens/screen.h"

namespace prismatollo {

class Pc;

// The help page; any key goes back to the menu.
Screen HelpScreen(Pc& pc);

}  // namespace prismatollo
