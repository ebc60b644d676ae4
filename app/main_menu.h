#pragma once

#include <string_view>

#include "app/screen.h"

namespace prismatollo {

class Pc;

// The titled frame of the menu and the help page, in mode 13. The title
// is exactly ten characters. Leaves the foreground at 36.
void FramedPanel(Pc& pc, std::string_view title);

// Draws the menu and polls until "1", "2" or "3".
Screen MainMenu(Pc& pc);

}  // namespace prismatollo
