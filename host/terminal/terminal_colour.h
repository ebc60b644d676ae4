// Colours for a terminal: exact 24-bit colour where the terminal says it
// has it, else the nearest of the 256 or of the 16 colours.
#pragma once

#include <cstdint>
#include <string>

#include "platform/display.h"

namespace prismatollo {

struct Rgb8 {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  bool operator==(const Rgb8&) const = default;
};

enum class ColourDepth {
  TrueColour,
  Colours256,
  Colours16,
  // 16 foregrounds, backgrounds of the 8 dark colours only: the Linux
  // console shows SGR 100-107 dark, so a bright background is sent as its
  // nearest dark colour, which is what the console would show anyway, named.
  Colours16DarkBackgrounds,
};

// COLORTERM "truecolor" or "24bit": 24-bit colour; otherwise a TERM that
// names a 16-colour terminal (the Linux console, "...-16color",
// "...-color", "ansi", "vt100", ...): 16 colours; otherwise 256. Either
// may be null (unset).
ColourDepth DetectColourDepth(const char* colorterm, const char* term);

// DetectColourDepth, with the Linux console (TERM "linux") given
// Colours16DarkBackgrounds.
ColourDepth DetectTerminalColours(const char* colorterm, const char* term);

// A palette entry as the 8-bit colour the window shows.
constexpr Rgb8 ToRgb8(Rgb6 colour) {
  return {DacLevelTo8Bit(colour.red), DacLevelTo8Bit(colour.green), DacLevelTo8Bit(colour.blue)};
}

// The nearest of the 240 fixed colours 16 to 255 of a 256-colour terminal
// (the 6 x 6 x 6 cube and the grey ramp; 0 to 15 differ from terminal to
// terminal).
int Nearest256(Rgb8 colour);

// The nearest of the 16 colours, numbered as SGR 30-37 and 90-97 count
// them (0 black, 1 red, ..., 8 dark grey, ..., 15 white), taken to be the
// PC's own 16 colours.
int Nearest16(Rgb8 colour);

// The nearest of the 8 dark colours (0 black to 7 light grey).
int NearestDark(Rgb8 colour);

// Appends the SGR parameters (without ESC [ and m) that set the
// foreground or background, e.g. "38;2;255;85;85".
void AppendColourParameters(std::string& out, Rgb8 colour, bool background, ColourDepth depth);

}  // namespace prismatollo
