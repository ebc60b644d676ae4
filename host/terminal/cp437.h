// Code page 437, the PC's character set, as Unicode text for a terminal.
#pragma once

#include <cstdint>
#include <string_view>

namespace prismatollo {

// The UTF-8 of the character that `character` shows in the PC's font: box
// drawing, shading, accented letters, the arrows and faces of the control
// codes. Never empty.
std::string_view Cp437ToUtf8(std::uint8_t character);

// A character shown two terminal cells wide (40-column modes) fills its
// second cell with this: a line that goes on to the right goes on
// ("─", "═"), a block or shade repeats, anything else is a blank.
std::string_view RightFiller(std::uint8_t character);

// Between two characters one above the other with a terminal row of their
// own between them (a 25-row mode on more rows): the line that joins
// them ("│", "║"), the shade or block both are, or empty when they do not
// join.
std::string_view VerticalFiller(std::uint8_t above, std::uint8_t below);

}  // namespace prismatollo
