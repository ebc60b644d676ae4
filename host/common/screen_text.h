// The text now on the screen, for hosts that hand it on to a reader (a
// screen reader, a braille display): what a player reads, row by row.
#pragma once

#include <string>

#include "platform/display.h"

namespace prismatollo {

// Every row of the screen, top to bottom, each ended by '\n': the code
// page 437 characters that Display::TextAt reads in its cells, a blank
// where a cell shows no text, with the blanks at the row's end left out.
// Only text counts: the same text in other colours reads the same.
std::string ScreenText(const Display& display);

}  // namespace prismatollo
