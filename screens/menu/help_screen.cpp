#include "screens/menu/help_screen.h"

#include "platform/display.h"
#include "platform/pc.h"
#include "screens/menu/framed_panel.h"
#include "screens/menu/main_menu.h"

namespace prismatollo {

namespace {

constexpr ScreenMode kHelpMode = ScreenMode::Vga320x200;
constexpr int kTextColumn = 4;
constexpr int kUnusedAttribute = 35;  // set before the clear; the panel sets 36 before any text

// One text of the page. A row of 0 continues where the last text ended;
// an attribute of 0 keeps the one in force.
struct HelpLine {
  int row;
  int column;
  int attribute;
  std::string_view text;
  TextEnd end;
};

constexpr HelpLine kHelpLines[] = {
    {6, kTextColumn, 48, "Purpose:", TextEnd::SameLine},
    {0, 0, 7, " The idea of this program", TextEnd::NewLine},
    {7, kTextColumn, 0, "   is to match the colour of the ", TextEnd::NewLine},
    {8, kTextColumn, 0, "   background with the colour of ", TextEnd::NewLine},
    {9, kTextColumn, 0, "   the inner circle. ", TextEnd::NewLine},
    {11, kTextColumn, 44, "Controls:", TextEnd::SameLine},
    {0, 0, 7, " The control keys that", TextEnd::NewLine},
    {12, kTextColumn, 0, "   you can use are: ", TextEnd::NewLine},
    {13, kTextColumn, 15, "   Blue:    Up - `1'", TextEnd::NewLine},
    {14, kTextColumn, 0, "          Down - `Q'", TextEnd::NewLine},
    {15, kTextColumn, 0, "   Red:     Up - `2'", TextEnd::NewLine},
    {16, kTextColumn, 0, "          Down - `W'", TextEnd::NewLine},
    {17, kTextColumn, 0, "   Green:   Up - `3'", TextEnd::NewLine},
    {18, kTextColumn, 0, "          Down - `E'", TextEnd::NewLine},
    // The two box characters after "<" picture the ENTER key.
    {19, kTextColumn, 7, "   Hit ENTER ( <\xC4\xD9 ) when you", TextEnd::NewLine},
    {20, kTextColumn, 0, "   think that the colours match.", TextEnd::NewLine},
    {21, kTextColumn, 0, "   Hit `X' to end early.", TextEnd::NewLine},
    {24, 12, 52, "  Hit any key", TextEnd::SameLine},
};

}  // namespace

Screen HelpScreen(Pc& pc) {
  Display& display = pc.display();

  // The menu left mode 13 in force, so this neither clears nor resets.
  display.SetScreenMode(kHelpMode);
  display.SetColour(kUnusedAttribute);
  display.ClearScreen();
  FramedPanel(pc, "H  e  l  p");

  // Each line sets its colour, then moves the cursor; a colour change in
  // mid-line moves nothing.
  for (const HelpLine& line : kHelpLines) {
    if (line.attribute != 0) display.SetColour(line.attribute);
    if (line.row != 0) display.LocateCursor(line.row, line.column);
    display.PrintText(line.text, line.end);
  }

  // Any key, with or without a character, ends the page and is dropped.
  while (pc.PollKey().empty()) {
  }
  return Screen::MainMenu;
}

}  // namespace prismatollo
