// Code page 437, the PC's character set, as Unicode text for a terminal.
#pragma once

#include <cstdint>
#include <string_view>

namespace prismatollo {

// What a terminal's locale lets it show of the PC's characters.
enum class CharacterSet {
  Unicode,      // UTF-8
  DecGraphics,  // ASCII; lines and shades from the DEC special graphics set
};

// Makes the DEC special graphics set the terminal's second set (G1), which
// the characters of CharacterSet::DecGraphics shift into (SO) and back out
// of (SI) each time; and the second set back to ASCII.
inline constexpr std::string_view kDecGraphicsInG1 = "\x1B)0";
inline constexpr std::string_view kAsciiInG1 = "\x1B)B";

// The bytes that show `character` in `set`: its UTF-8, or in DEC graphics
// a line, shade or symbol of the special graphics set where it has one and
// else the nearest ASCII character (a letter without its accent). Never
// empty, never more than 4 bytes, never a byte beyond ASCII for DecGraphics.
std::string_view Cp437ToText(std::uint8_t character, CharacterSet set);

// The UTF-8 of the character that `character` shows in the PC's font: box
// drawing, shading, accented letters, the arrows and faces of the control
// codes. Never empty.
std::string_view Cp437ToUtf8(std::uint8_t character);

// A character shown two terminal cells wide (40-column modes) fills its
// second cell with this: a line that goes on to the right goes on
// ("─", "═"), a block or shade repeats, anything else is a blank.
std::string_view RightFiller(std::uint8_t character);
std::string_view RightFiller(std::uint8_t character, CharacterSet set);

// Between two characters one above the other with a terminal row of their
// own between them (a 25-row mode on more rows): the line that joins
// them ("│", "║"), the shade or block both are, or empty when they do not
// join.
std::string_view VerticalFiller(std::uint8_t above, std::uint8_t below);
std::string_view VerticalFiller(std::uint8_t above, std::uint8_t below, CharacterSet set);

}  // namespace prismatollo
