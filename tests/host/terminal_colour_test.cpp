// Colours for a terminal: which depth a terminal gets, and the nearest
// colour where it has no 24-bit colour.
#include "host/terminal/terminal_colour.h"

#include <gtest/gtest.h>

#include <string>

namespace prismatollo {
namespace {

// Checks in tables how a terminal's colours are chosen and written. The first two tests turn the
// COLORTERM and TERM values into a colour depth, the next two map RGB colours to indexes of the 16
// and 256 colour sets, and the last brings both together in the SGR parameters for each depth. A
// null string in a case stands for an unset variable.
struct DepthCase {
  const char* colorterm;
  const char* term;
  ColourDepth expected;
};

// COLORTERM wins over TERM, so "24bit" on "linux" is still 24-bit. "xterm" gets 256 colours but
// "xterm-color" 16, so matching on the prefix alone would fail here.
TEST(TerminalColour, DepthFollowsColortermThenTerm) {
  const DepthCase cases[] = {
      {"truecolor", "xterm-256color", ColourDepth::TrueColour},
      {"24bit", "linux", ColourDepth::TrueColour},
      {nullptr, "xterm-256color", ColourDepth::Colours256},
      {"", "tmux-256color", ColourDepth::Colours256},
      {nullptr, "xterm", ColourDepth::Colours256},
      {nullptr, "screen", ColourDepth::Colours256},
      {nullptr, nullptr, ColourDepth::Colours256},
      {nullptr, "linux", ColourDepth::Colours16},
      {nullptr, "xterm-16color", ColourDepth::Colours16},
      {nullptr, "xterm-color", ColourDepth::Colours16},
      {nullptr, "vt100", ColourDepth::Colours16},
      {nullptr, "ansi", ColourDepth::Colours16},
  };
  for (const DepthCase& c : cases) {
    // A std::string must not be built from a null pointer, so an unset variable is replaced before
    // the trace is made.
    SCOPED_TRACE(std::string(c.colorterm ? c.colorterm : "(unset)") + " " +
                 (c.term ? c.term : "(unset)"));
    EXPECT_EQ(DetectColourDepth(c.colorterm, c.term), c.expected);
  }
}

TEST(TerminalColour, TheLinuxConsoleGetsDarkBackgrounds) {
  const DepthCase cases[] = {
      {nullptr, "linux", ColourDepth::Colours16DarkBackgrounds},
      {"", "linux", ColourDepth::Colours16DarkBackgrounds},
      {"truecolor", "linux", ColourDepth::TrueColour},
      {nullptr, "xterm-16color", ColourDepth::Colours16},
      {nullptr, "xterm-256color", ColourDepth::Colours256},
  };
  for (const DepthCase& c : cases) {
    // Every row here names a terminal, so only colorterm needs the null check.
    SCOPED_TRACE(std::string(c.colorterm ? c.colorterm : "(unset)") + " " + c.term);
    EXPECT_EQ(DetectTerminalColours(c.colorterm, c.term), c.expected);
  }
  // White, yellow and light grey backgrounds: all light grey; light blue blue.
  EXPECT_EQ(NearestDark(Rgb8{255, 255, 255}), 7);
  // Light grey (170 170 170) is 85 off in each channel; brown (170 85 0) is 170 off in green.
  EXPECT_EQ(NearestDark(Rgb8{255, 255, 85}), 7);
  EXPECT_EQ(NearestDark(Rgb8{85, 85, 255}), 4);
  EXPECT_EQ(NearestDark(Rgb8{170, 170, 170}), 7);
}

// The two orders swap bit 0 and bit 2 and keep the bright bit: attribute 6 (brown) is terminal
// colour 3, and 11 becomes 14.
TEST(TerminalColour, ThePcsSixteenColoursAreTheirOwnNearestOfSixteen) {
  // Attribute order (blue before red) against the terminal's (red first).
  const int terminalIndex[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  const Palette& palette = DefaultPalette();
  for (int attribute = 0; attribute < 16; ++attribute) {
    SCOPED_TRACE(attribute);
    EXPECT_EQ(Nearest16(ToRgb8(palette[static_cast<std::size_t>(attribute)])),
              terminalIndex[attribute]);
  }
}

TEST(TerminalColour, NearestOf256TakesTheCubeOrTheGreyRamp) {
  struct Case {
    Rgb8 colour;
    int expected;
  };
  // Cube indexes are 16 + 36r + 6g + b over the levels 0, 95, 135, 175, 215 and 255: 170 85 0 is
  // nearest 175 95 0, so 16 + 108 + 6 = 130. Greys are 232 + i at level 8 + 10i, so 128 gives 244.
  const Case cases[] = {
      {{0, 0, 0}, 16},        {{255, 255, 255}, 231}, {{255, 0, 0}, 196},
      {{0, 95, 135}, 24},     {{8, 8, 8}, 232},       {{238, 238, 238}, 255},
      {{128, 128, 128}, 244}, {{100, 0, 0}, 52},      {{170, 85, 0}, 130},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(
        testing::PrintToString(std::vector<int>{c.colour.red, c.colour.green, c.colour.blue}));
    EXPECT_EQ(Nearest256(c.colour), c.expected);
  }
}

// The 16-colour codes add the index within its half to 30 or 40, or to 90 or 100 when bright:
// light red is index 9, so 91 and 101.
TEST(TerminalColour, ParametersForEachDepth) {
  const Rgb8 colour{255, 85, 85};
  const struct {
    ColourDepth depth;
    bool background;
    const char* expected;
  } cases[] = {
      {ColourDepth::TrueColour, false, "38;2;255;85;85"},
      {ColourDepth::TrueColour, true, "48;2;255;85;85"},
      {ColourDepth::Colours256, false, "38;5;203"},
      {ColourDepth::Colours256, true, "48;5;203"},
      {ColourDepth::Colours16, false, "91"},
      {ColourDepth::Colours16, true, "101"},
      // The Linux console: bright foregrounds, a bright background as its
      // nearest dark colour (light red, 255 85 85, nearest brown).
      {ColourDepth::Colours16DarkBackgrounds, false, "91"},
      {ColourDepth::Colours16DarkBackgrounds, true, "43"},
  };
  for (const auto& c : cases) {
    // Parameters are appended, so each case needs an empty string for the whole-string comparison.
    std::string out;
    AppendColourParameters(out, colour, c.background, c.depth);
    EXPECT_EQ(out, c.expected);
  }
  // A dark colour takes the 40 range: blue is index 4, so 44.
  std::string dark;
  AppendColourParameters(dark, Rgb8{0, 0, 170}, true, ColourDepth::Colours16);
  EXPECT_EQ(dark, "44");
}

}  // namespace
}  // namespace prismatollo
