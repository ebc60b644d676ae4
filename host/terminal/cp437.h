// Code page 437, the PC's character set, as Unicode text for a terminal.
#pragma once

#include <cstdint>
#include <string_view>

namespace prismatollo {

// The UTF-8 of the character that `character` shows in the PC's font: box
// drawing, shading, accented letters, the arrows and faces of the control
// codes. Never empty.
std::string_view Cp437ToUtf8(std::uint8_t character);

}  // namespace prismatollo
