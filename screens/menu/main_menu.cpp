#include "screens/menu/main_menu.h"

#include "platform/display.h"
#include "platform/pc.h"
#include "screens/menu/framed_panel.h"

namespace prismatollo {

namespace {

constexpr ScreenMode kMenuMode = ScreenMode::Vga320x200;
constexpr int kScreenRight = 319;
constexpr int kScreenBottom = 199;
constexpr int kOutlineAttribute = 47;

struct MenuLine {
  int row;
  int column;
  int attribute;
  std::string_view text;
};

constexpr MenuLine kMenuLines[] = {
    {10, 10, 40, "(1) Begin Challenge"},
    {13, 10, 42, "(2) Help"},
    {16, 10, 44, "(3) Quit"},
    {20, 7, 7, "Please enter your choice: "},
};

}  // namespace

Screen MainMenu(Pc& pc) {
  Display& display = pc.display();

  // Clear first, in whatever mode the last screen left; the mode change
  // then brings back the default palette after a challenge.
  display.ClearScreen();
  display.SetScreenMode(kMenuMode);
  display.DrawBox({0, 0}, {kScreenRight, kScreenBottom}, kOutlineAttribute);
  FramedPanel(pc, "Main  Menu");

  for (const MenuLine& line : kMenuLines) {
    display.LocateCursor(line.row, line.column);
    display.SetColour(line.attribute);
    display.PrintText(line.text, TextEnd::NewLine);
  }

  // Poll without pause; every other key is dropped and nothing redrawn.
  for (;;) {
    const KeyString key = pc.PollKey();
    if (key == "1") return Screen::Challenge;
    if (key == "2") return Screen::HelpScreen;
    if (key == "3") return Screen::CreditsScreen;
  }
}

}  // namespace prismatollo
