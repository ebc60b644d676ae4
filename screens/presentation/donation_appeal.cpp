#include "screens/presentation/donation_appeal.h"

#include <array>
#include <string_view>

#include "platform/pc.h"

namespace prismatollo {

namespace {

constexpr int kOuterFirstRow = 1, kOuterLastRow = 18;
constexpr int kOuterFirstColumn = 2, kOuterLastColumn = 78;
constexpr int kShadeFirstRow = 2, kShadeLastRow = 17;
constexpr int kShadeFirstColumn = 3, kShadeLastColumn = 77;
constexpr int kTextFirstRow = 3;
constexpr int kTextColumn = 4;
constexpr int kPromptRow = 18;
constexpr long kAppealDelay = 20000;

constexpr std::string_view kMediumShade = "\xB1";  // code page 437 character 177

// Fourteen lines of 73 characters, rows 3 to 16, inside the shaded border.
constexpr std::string_view kBlankLine =
    "                                                                         ";
constexpr std::array<std::string_view, 14> kAppealLines = {
    kBlankLine,
    "If you are enjoying this program, the creators would greatly appreciate  ",
    "it if you sent a small donation of five (5) Dollars if you plan to keep  ",
    "on using the program, so that we can continue making interesting programs",
    "like this one.  If you send us money, we will send you the newest update ",
    "of this program and it won't have this annoying message.  Also, you will ",
    "get an icon to use this program through Windows.  And, as a bonus, we    ",
    "send you a list of all our current and future games and programs.        ",
    "To obtain an order form, press `D' and make sure that your printer is on.",
    "We would greatly appreciate your small donation.                         ",
    kBlankLine,
    "                   Hope to hear from you soon,                           ",
    kBlankLine,
    "                                         Talen and Quil                  ",
};

}  // namespace

Screen DonationAppeal(Pc& pc) {
  Display& display = pc.display();
  display.ClearScreen();

  // The outer block pass writes empty texts: its colours show nowhere and
  // the cells keep the black of the clear, so the appeal stands on black.
  display.SetColour(10, 2);
  for (int row = kOuterFirstRow; row <= kOuterLastRow; ++row) {
    for (int column = kOuterFirstColumn; column <= kOuterLastColumn; ++column) {
      display.LocateCursor(row, column);
      display.PrintText("", TextEnd::SameLine);
    }
  }

  display.SetColour(12, 4);
  for (int row = kShadeFirstRow; row <= kShadeLastRow; ++row) {
    for (int column = kShadeFirstColumn; column <= kShadeLastColumn; ++column) {
      display.LocateCursor(row, column);
      display.PrintText(kMediumShade, TextEnd::SameLine);
    }
  }

  display.SetColour(14, 1);
  int row = kTextFirstRow;
  for (std::string_view line : kAppealLines) {
    display.LocateCursor(row++, kTextColumn);
    display.PrintText(line, TextEnd::NewLine);
  }

  pc.Delay(kAppealDelay);

  // One line in grey on black with only the D of "Donation" in white.
  display.SetColour(7, 0);
  display.LocateCursor(kPromptRow, kTextColumn);
  display.PrintText("              < ", TextEnd::SameLine);
  display.SetColour(15);
  display.PrintText("D", TextEnd::SameLine);
  display.SetColour(7);
  display.PrintText("onation form >          < Any key to exit >             ", TextEnd::NewLine);

  for (;;) {
    const KeyString key = pc.PollKey();
    if (key == "d" || key == "D") return Screen::OrderForm;
    if (!key.empty()) return Screen::End;  // nothing printed, the appeal stays on the screen
  }
}

}  // namespace prismatollo
