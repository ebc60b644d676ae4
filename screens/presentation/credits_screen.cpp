#include "screens/presentation/credits_screen.h"

#include <array>
#include <string_view>

#include "platform/pc.h"

namespace prismatollo {

namespace {

// Mode 0 takes its width from the mode it replaces: passing through mode 2
// gives the 80-column text screen.
constexpr ScreenMode kEightyColumnGraphicsMode = ScreenMode::Mono640x200;
constexpr ScreenMode kTextMode = ScreenMode::Text;
constexpr int kHeadingIndent = 30;
constexpr long kCreditsDelay = 17000;

// Every colon in column 21, every name from column 23.
constexpr std::array<std::string_view, 10> kCreditLines = {
    "         Designed By: Quil Vorlake and Talen Ostervand",
    "        Programed By: Quil Vorlake and Talen Ostervand",
    "Creative Consultants: Quil Vorlake and Talen Ostervand",
    "Wardrobe Designed By: Quil Vorlake and Talen Ostervand",
    "          Credits By: Quil Vorlake and Talen Ostervand",
    "         Graphics By: Quil Vorlake and Talen Ostervand",
    "          Colours By: Quil Vorlake and Talen Ostervand",
    "           Makeup By: Quil Vorlake and Talen Ostervand",
    "            Music By: Quil Vorlake and Talen Ostervand",
    "            Sound By: Quil Vorlake and Talen Ostervand",
};

}  // namespace

Screen CreditsScreen(Pc& pc) {
  Display& display = pc.display();
  display.SetScreenMode(kEightyColumnGraphicsMode);
  display.SetScreenMode(kTextMode);
  display.ClearScreen();
  display.PrintSpaces(kHeadingIndent);
  display.PrintText("Credits", TextEnd::NewLine);
  display.PrintSpaces(kHeadingIndent);
  display.PrintText("-------", TextEnd::NewLine);
  display.PrintText("", TextEnd::NewLine);
  for (std::size_t i = 0; i < kCreditLines.size(); ++i) {
    // The last line ends without a line end, so row 25 is never reached.
    const bool last = i + 1 == kCreditLines.size();
    display.PrintText(kCreditLines[i], last ? TextEnd::SameLine : TextEnd::NewLine);
    if (!last) display.PrintText("", TextEnd::NewLine);
  }
  pc.Delay(kCreditsDelay);  // no key is read: the credits simply stand
  return Screen::DonationAppeal;
}

}  // namespace prismatollo
