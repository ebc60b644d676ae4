#pragma once

#include "screens/screen.h"

namespace prismatollo {

class Pc;

// Draws the menu and polls until "1", "2" or "3".
Screen MainMenu(Pc& pc);

}  // namespace prismatollo
