// Every value out of range, and drawing in text mode, stops the program
// with error 5 "Illegal function call" and leaves the screen as it was.

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/runtime.h"

namespace prismatollo {
namespace {

// One call that must be refused. `modes` is applied to a new Display before the call; an empty
// list leaves it in the text mode it starts in.
struct ErrorCase {
  std::string name;
  std::vector<int> modes;  // selected in turn from the start
  std::function<void(Display&)> action;
};

// Something on the screen, so that "changes nothing" means something.
void Scribble(Display& display) {
  // These values are within the limits of each mode the table uses: attribute 1 exists even in
  // mode 2, and the three bytes of 0x102030 are below 0x40. An error here would be thrown outside
  // the test's try block.
  display.LocateCursor(2, 3);
  display.PrintText("before", TextEnd::SameLine);
  // Drawing in text mode is itself an error, so there the text has to do.
  if (!display.isTextMode()) display.DrawLine({0, 0}, {30, 10}, 1);
  display.SetPaletteEntry(1, 0x102030);
}

// What a refused call could have altered, taken before and after it and compared field by field.
struct Observed {
  Frame frame;
  ScreenMode mode;
  int columns, row, column, foreground, background;
  std::uint64_t generation;
};

Observed Observe(const Display& display) {
  // The braces set the plain numbers to zero, so no field is left indeterminate.
  Observed seen{};
  display.Render(seen.frame);
  seen.mode = display.mode();
  seen.columns = display.columns();
  seen.row = display.cursorRow();
  seen.column = display.cursorColumn();
  seen.foreground = display.foreground();
  seen.background = display.background();
  seen.generation = display.generation();
  return seen;
}

// Most rows sit just past a limit: 16 where 15 is the last attribute, row 31 where 30 is the last.
// A background is refused in graphics modes even when it is 0. {13, 0} reaches a text mode of 40
// columns, where a new Display has 80. A palette value is three bytes of at most 0x3F, red lowest,
// so comparing it with 0x3F3F3F is not enough: 0x40 and 0xBF are far smaller and still wrong in
// their red byte.
std::vector<ErrorCase> Cases() {
  constexpr std::int64_t kBigValue = INT64_MAX;
  return {
      {"mode 1", {}, [](Display& d) { d.SetScreenMode(static_cast<ScreenMode>(1)); }},
      {"mode 7", {12}, [](Display& d) { d.SetScreenMode(static_cast<ScreenMode>(7)); }},
      {"mode -1", {13}, [](Display& d) { d.SetScreenMode(static_cast<ScreenMode>(-1)); }},
      {"mode 14", {}, [](Display& d) { d.SetScreenMode(static_cast<ScreenMode>(14)); }},
      {"colour 16 in mode 12", {12}, [](Display& d) { d.SetColour(16); }},
      {"colour -1 in mode 12", {12}, [](Display& d) { d.SetColour(-1); }},
      {"colour 256 in mode 13", {13}, [](Display& d) { d.SetColour(256); }},
      {"colour 2 in mode 2", {2}, [](Display& d) { d.SetColour(2); }},
      {"colour 32 in mode 0", {}, [](Display& d) { d.SetColour(32); }},
      {"colour -1 in mode 0", {}, [](Display& d) { d.SetColour(-1); }},
      {"background in mode 12", {12}, [](Display& d) { d.SetColour(1, 1); }},
      {"background 0 in mode 13", {13}, [](Display& d) { d.SetColour(1, 0); }},
      {"background in mode 2", {2}, [](Display& d) { d.SetColour(1, 0); }},
      {"background 16 in mode 0", {}, [](Display& d) { d.SetColour(7, 16); }},
      {"background -1 in mode 0", {}, [](Display& d) { d.SetColour(7, -1); }},
      {"foreground 32 with background", {}, [](Display& d) { d.SetColour(32, 0); }},
      {"row 0 in mode 12", {12}, [](Display& d) { d.LocateCursor(0, 1); }},
      {"row 31 in mode 12", {12}, [](Display& d) { d.LocateCursor(31, 1); }},
      {"column 0 in mode 12", {12}, [](Display& d) { d.LocateCursor(1, 0); }},
      {"column 81 in mode 12", {12}, [](Display& d) { d.LocateCursor(1, 81); }},
      {"row 26 in mode 13", {13}, [](Display& d) { d.LocateCursor(26, 1); }},
      {"column 41 in mode 13", {13}, [](Display& d) { d.LocateCursor(1, 41); }},
      {"row 26 in mode 2", {2}, [](Display& d) { d.LocateCursor(26, 1); }},
      {"row 26 in mode 0", {}, [](Display& d) { d.LocateCursor(26, 1); }},
      {"column 81 in mode 0", {}, [](Display& d) { d.LocateCursor(1, 81); }},
      {"column 41 in 40-column mode 0", {13, 0}, [](Display& d) { d.LocateCursor(1, 41); }},
      {"line in mode 0",
       {},
       [](Display& d) {
         // Points and attribute would be fine in a graphics mode, so the text mode is the one
         // reason for the error, here and in the four rows that follow.
         d.DrawLine({0, 0}, {5, 5}, 1);
       }},
      {"box in mode 0",
       {},
       [](Display& d) {
         d.DrawBox({0, 0}, {5, 5}, 1);
       }},
      {"filled box in mode 0",
       {},
       [](Display& d) {
         d.FillBox({0, 0}, {5, 5}, 1);
       }},
      {"circle in mode 0",
       {},
       [](Display& d) {
         d.DrawCircle({5, 5}, 3, 1);
       }},
      {"flood fill in mode 0",
       {},
       [](Display& d) {
         d.FloodFill({0, 0}, 1);
       }},
      {"line attribute 16 in mode 12",
       {12},
       [](Display& d) {
         d.DrawLine({0, 0}, {5, 5}, 16);
       }},
      {"box attribute 16 in mode 12",
       {12},
       [](Display& d) {
         d.DrawBox({0, 0}, {5, 5}, 16);
       }},
      {"filled box attribute -1",
       {12},
       [](Display& d) {
         d.FillBox({0, 0}, {5, 5}, -1);
       }},
      {"circle attribute 256 in mode 13",
       {13},
       [](Display& d) {
         // Cut down to a byte, 256 would become 0 and pass, so the range has to be checked before
         // the value is narrowed.
         d.DrawCircle({9, 9}, 3, 256);
       }},
      {"line attribute 2 in mode 2",
       {2},
       [](Display& d) {
         d.DrawLine({0, 0}, {5, 5}, 2);
       }},
      {"fill attribute 16 in mode 12",
       {12},
       [](Display& d) {
         d.FloodFill({100, 100}, 16);
       }},
      {"circle radius -1",
       {12},
       [](Display& d) {
         // Zero is the smallest radius accepted, as the test of the limits below shows.
         d.DrawCircle({100, 100}, -1, 3);
       }},
      {"fill from x -1",
       {12},
       [](Display& d) {
         // Lines, boxes and circles may lie partly or wholly outside and are clipped; a fill needs
         // a start on the screen, so one pixel outside is an error.
         d.FloodFill({-1, 0}, 3);
       }},
      {"fill from x 640",
       {12},
       [](Display& d) {
         d.FloodFill({640, 0}, 3);
       }},
      {"fill from y 480",
       {12},
       [](Display& d) {
         d.FloodFill({0, 480}, 3);
       }},
      {"fill from x 320 in mode 13",
       {13},
       [](Display& d) {
         // Column 320 exists in mode 12 but not here, as row 200 in the next case does not exist
         // in mode 2: the limits must be those of the current mode.
         d.FloodFill({320, 10}, 3);
       }},
      {"fill from y 200 in mode 2",
       {2},
       [](Display& d) {
         d.FloodFill({10, 200}, 1);
       }},
      {"palette attribute 16 in mode 12", {12}, [](Display& d) { d.SetPaletteEntry(16, 0); }},
      {"palette attribute 16 in mode 0", {}, [](Display& d) { d.SetPaletteEntry(16, 0); }},
      {"palette attribute 256 in mode 13", {13}, [](Display& d) { d.SetPaletteEntry(256, 0); }},
      {"palette attribute 2 in mode 2", {2}, [](Display& d) { d.SetPaletteEntry(2, 0); }},
      {"palette attribute -1", {13}, [](Display& d) { d.SetPaletteEntry(-1, 0); }},
      {"palette red bit 6", {12}, [](Display& d) { d.SetPaletteEntry(1, 0x40); }},
      {"palette red bit 7", {12}, [](Display& d) { d.SetPaletteEntry(1, 0xBF); }},
      {"palette green bit 6", {12}, [](Display& d) { d.SetPaletteEntry(1, 0x4000); }},
      {"palette blue bit 6", {12}, [](Display& d) { d.SetPaletteEntry(1, 0x400000); }},
      {"palette bit 24", {12}, [](Display& d) { d.SetPaletteEntry(1, 0x1000000); }},
      {"palette one past white", {12}, [](Display& d) { d.SetPaletteEntry(1, 0x3F3F40); }},
      {"palette -1", {12}, [](Display& d) { d.SetPaletteEntry(1, -1); }},
      {"palette huge", {13}, [=](Display& d) { d.SetPaletteEntry(1, kBigValue); }},
  };
}

TEST(DisplayErrors, EveryOutOfRangeValueIsIllegalFunctionCallAndChangesNothing) {
  for (const ErrorCase& testCase : Cases()) {
    SCOPED_TRACE(testCase.name);
    // A new Display for each case, so that no earlier case's mode, palette or cursor reaches the
    // next one.
    Display display;
    for (int mode : testCase.modes) display.SetScreenMode(static_cast<ScreenMode>(mode));
    Scribble(display);
    // Taken after the scribbling, so the comparison below covers the refused call alone.
    const Observed before = Observe(display);

    // Stays 0 when nothing is thrown, and the check for 5 then fails. Without it a call that was
    // wrongly accepted would pass if it changed nothing.
    int number = 0;
    try {
      testCase.action(display);
    } catch (const FatalError& error) {
      EXPECT_EQ(error.code(), ErrorCode::IllegalFunctionCall);
      number = error.number();
    }
    EXPECT_EQ(number, 5);

    const Observed after = Observe(display);
    EXPECT_EQ(after.frame.pixels, before.frame.pixels);
    EXPECT_EQ(after.frame.palette, before.frame.palette);
    EXPECT_EQ(after.mode, before.mode);
    EXPECT_EQ(after.columns, before.columns);
    EXPECT_EQ(after.row, before.row);
    EXPECT_EQ(after.column, before.column);
    EXPECT_EQ(after.foreground, before.foreground);
    EXPECT_EQ(after.background, before.background);
    // The generation is compared too, so a refused call may not even announce a change that leaves
    // the picture the same.
    EXPECT_EQ(after.generation, before.generation);
  }
}

// The counterpart of the table above: the last values that must pass, so that the checks cannot be
// too strict. An exception from one of these calls fails the test, and the order matters, since
// each group of limits belongs to the mode selected just before it.
TEST(DisplayErrors, TheLimitsThemselvesAreAccepted) {
  Display display;
  display.SetColour(31, 15);
  display.SetColour(0, 0);
  display.LocateCursor(25, 80);
  display.SetPaletteEntry(15, 0x3F3F3F);
  display.SetScreenMode(ScreenMode::Vga640x480);
  display.SetColour(15);
  display.LocateCursor(30, 80);
  display.SetPaletteEntry(15, 0);
  display.DrawLine({0, 0}, {639, 479}, 15);
  display.FloodFill({639, 0}, 15);
  // Radius 0 and attribute 0 are the lower limits, tried in one call.
  display.DrawCircle({0, 0}, 0, 0);
  display.SetScreenMode(ScreenMode::Vga320x200);
  display.SetColour(255);
  display.LocateCursor(25, 40);
  display.SetPaletteEntry(255, 0x3F3F3F);
  display.FillBox({0, 0}, {319, 199}, 255);
  display.SetScreenMode(ScreenMode::Mono640x200);
  display.SetColour(1);
  display.LocateCursor(25, 80);
  display.SetPaletteEntry(1, 0);
  display.DrawBox({0, 0}, {639, 199}, 1);
  // Merely states that getting here is the result; there is nothing else to compare.
  SUCCEED();
}

}  // namespace
}  // namespace prismatollo
