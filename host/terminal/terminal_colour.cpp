/*
 * Picks a colour depth from the COLORTERM and TERM texts and writes a colour as SGR parameters for
 * that depth. True colour sends the components unchanged; the other depths send the index of the
 * nearest palette entry. Nearness is squared RGB distance throughout, and on a tie the candidate
 * tried first stays. The functions share only constant tables, so they can be called in any order.
 */
#include "host/terminal/terminal_colour.h"

#include <array>
#include <string_view>

namespace prismatollo {

namespace {

// The steps are uneven (95, then 40 each), so the nearest level is searched for, not divided out.
constexpr std::array<std::uint8_t, 6> kCubeLevels{0, 95, 135, 175, 215, 255};
constexpr int kCubeStart = 16;
constexpr int kGreyStart = 232;
constexpr int kGreySteps = 24;

// The PC's 16 colours in the terminal's order: SGR counts red before blue.
constexpr std::array<Rgb8, 16> kSixteen{{
    {0, 0, 0},
    {170, 0, 0},
    {0, 170, 0},
    {170, 85, 0},
    {0, 0, 170},
    {170, 0, 170},
    {0, 170, 170},
    {170, 170, 170},
    {85, 85, 85},
    {255, 85, 85},
    {85, 255, 85},
    {255, 255, 85},
    {85, 85, 255},
    {255, 85, 255},
    {85, 255, 255},
    {255, 255, 255},
}};

int Distance(Rgb8 a, Rgb8 b) {
  // The bytes promote to int, so differences may be negative; the largest sum, 3 * 255 * 255 =
  // 195075, fits easily.
  const int red = a.red - b.red;
  const int green = a.green - b.green;
  const int blue = a.blue - b.blue;
  return red * red + green * green + blue * blue;
}

int NearestCubeIndex(std::uint8_t level) {
  int best = 0;
  for (int i = 1; i < static_cast<int>(kCubeLevels.size()); ++i) {
    const int here = level - kCubeLevels[static_cast<std::size_t>(i)];
    const int there = level - kCubeLevels[static_cast<std::size_t>(best)];
    if (here * here < there * there) best = i;
  }
  return best;
}

// The nearest of the first `count` of the 16 colours.
int NearestOf(Rgb8 colour, int count) {
  int best = 0;
  for (int i = 1; i < count; ++i) {
    if (Distance(colour, kSixteen[static_cast<std::size_t>(i)]) <
        Distance(colour, kSixteen[static_cast<std::size_t>(best)])) {
      best = i;
    }
  }
  return best;
}

bool EndsWith(std::string_view text, std::string_view end) {
  // The size test comes first: without it the subtraction would wrap and substr would throw.
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

}  // namespace

ColourDepth DetectColourDepth(const char* colorterm, const char* term) {
  const std::string_view colours = colorterm != nullptr ? colorterm : "";
  if (colours == "truecolor" || colours == "24bit") return ColourDepth::TrueColour;
  const std::string_view name = term != nullptr ? term : "";
  // "xterm-256color" does not end in "-color", so it falls through to 256 colours.
  if (name == "linux" || name == "ansi" || name == "vt100" || name == "vt220" || name == "cons25" ||
      EndsWith(name, "-16color") || EndsWith(name, "-color")) {
    return ColourDepth::Colours16;
  }
  return ColourDepth::Colours256;
}

// Channels add up independently in the distance, so the nearest level of each gives the nearest
// cube colour. A grey replaces it only when strictly nearer. For 128, 128, 128 the cube offers 135
// three times, index 102 at distance 147; grey step 12 is exactly 128, so the result is 244.
int Nearest256(Rgb8 colour) {
  const int r = NearestCubeIndex(colour.red);
  const int g = NearestCubeIndex(colour.green);
  const int b = NearestCubeIndex(colour.blue);
  const Rgb8 cube{kCubeLevels[static_cast<std::size_t>(r)],
                  kCubeLevels[static_cast<std::size_t>(g)],
                  kCubeLevels[static_cast<std::size_t>(b)]};
  int best = kCubeStart + 36 * r + 6 * g + b;
  int bestDistance = Distance(colour, cube);
  for (int step = 0; step < kGreySteps; ++step) {
    const auto level = static_cast<std::uint8_t>(8 + 10 * step);
    const int distance = Distance(colour, Rgb8{level, level, level});
    if (distance < bestDistance) {
      bestDistance = distance;
      best = kGreyStart + step;
    }
  }
  return best;
}

ColourDepth DetectTerminalColours(const char* colorterm, const char* term) {
  const ColourDepth depth = DetectColourDepth(colorterm, term);
  // Matters only at 16 colours: a console whose COLORTERM claims 24-bit colour keeps TrueColour.
  const bool console = term != nullptr && std::string_view(term) == "linux";
  return depth == ColourDepth::Colours16 && console ? ColourDepth::Colours16DarkBackgrounds : depth;
}

int Nearest16(Rgb8 colour) {
  return NearestOf(colour, static_cast<int>(kSixteen.size()));
}

int NearestDark(Rgb8 colour) {
  // Half the count limits the search to entries 0 to 7, the dark colours.
  return NearestOf(colour, static_cast<int>(kSixteen.size()) / 2);
}

void AppendColourParameters(std::string& out, Rgb8 colour, bool background, ColourDepth depth) {
  switch (depth) {
    case ColourDepth::TrueColour:
      out += background ? "48;2;" : "38;2;";
      out += std::to_string(colour.red);
      out += ';';
      out += std::to_string(colour.green);
      out += ';';
      out += std::to_string(colour.blue);
      return;
    case ColourDepth::Colours256:
      out += background ? "48;5;" : "38;5;";
      out += std::to_string(Nearest256(colour));
      return;
    case ColourDepth::Colours16:
    case ColourDepth::Colours16DarkBackgrounds: {
      const bool dark = background && depth == ColourDepth::Colours16DarkBackgrounds;
      const int index = dark ? NearestDark(colour) : Nearest16(colour);
      // Index 9 becomes 91 as foreground and 101 as background. NearestDark stays below 8, so dark
      // backgrounds use only 40 to 47.
      const int base = index < 8 ? (background ? 40 : 30) : (background ? 100 : 90);
      out += std::to_string(base + index % 8);
      return;
    }
  }
}

}  // namespace prismatollo
