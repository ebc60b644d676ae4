// The titled frame that the menu and the help page stand in.
#pragma once

#include <string_view>

namespace prismatollo {

class Pc;

// The titled frame of the menu and the help page, in mode 13. The title
// is exactly ten characters. Leaves the foreground at 36.
void FramedPanel(Pc& pc, std::string_view title);

}  // namespace prismatollo
