#include "screens/menu/framed_panel.h"

#include "platform/display.h"
#include "platform/pc.h"

namespace prismatollo {

namespace {

// Code page 437 box characters of the panel.
constexpr std::string_view kTitleTop = "\xDA\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xBF";
constexpr std::string_view kBar = "\xB3";
constexpr std::string_view kTitleFoot = "\xC6\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xB5";
// The frame's top edge rises into the title box: the corners meet the
// joints of the title's foot, and the ten blanks leave the frame open.
constexpr std::string_view kFrameTop =
    "\xDA\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xD9"
    "          "
    "\xC0\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xBF";
constexpr std::string_view kFrameBottom =
    "\xC0\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xD9";

constexpr int kFrameAttribute = 36;
constexpr int kTitleAttribute = 32;
constexpr int kTitleRow = 2;
constexpr int kTitleColumn = 15;
constexpr int kFrameLeftColumn = 3;
constexpr int kFrameRightColumn = 38;
constexpr int kFrameTopRow = 5;
constexpr int kFrameBottomRow = 22;

static_assert(kTitleTop.size() == 12 && kTitleFoot.size() == 12);
static_assert(kFrameTop.size() == 36 && kFrameBottom.size() == 36);

}  // namespace

void FramedPanel(Pc& pc, std::string_view title) {
  Display& display = pc.display();

  display.LocateCursor(kTitleRow, kTitleColumn);
  display.SetColour(kFrameAttribute);
  display.PrintText(kTitleTop, TextEnd::NewLine);

  display.LocateCursor(kTitleRow + 1, kTitleColumn);
  display.PrintText(kBar, TextEnd::SameLine);
  display.SetColour(kTitleAttribute);
  display.PrintText(title,
                    TextEnd::SameLine);  // ten characters, so the right edge lands in column 26
  display.SetColour(kFrameAttribute);
  display.PrintText(kBar, TextEnd::NewLine);

  display.LocateCursor(kTitleRow + 2, kTitleColumn);
  display.PrintText(kTitleFoot, TextEnd::NewLine);

  display.LocateCursor(kFrameTopRow, kFrameLeftColumn);
  display.PrintText(kFrameTop, TextEnd::NewLine);

  // Left bar before right bar, row by row.
  for (int row = kFrameTopRow + 1; row <= kFrameBottomRow - 1; ++row) {
    display.LocateCursor(row, kFrameLeftColumn);
    display.PrintText(kBar, TextEnd::SameLine);
    display.LocateCursor(row, kFrameRightColumn);
    display.PrintText(kBar, TextEnd::SameLine);
  }

  display.LocateCursor(kFrameBottomRow, kFrameLeftColumn);
  display.PrintText(kFrameBottom, TextEnd::NewLine);
}

}  // namespace prismatollo
