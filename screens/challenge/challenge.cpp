#include "screens/challenge/challenge.h"

#include <cmath>
#include <cstdint>
#include <string_view>

#include "platform/display.h"
#include "platform/pc.h"

namespace prismatollo {

namespace {

constexpr ScreenMode kChallengeMode = ScreenMode::Vga640x480;

// Attributes of mode 12 and the palette values given to them.
constexpr int kBackgroundAttribute = 1;
constexpr int kVerdictAttribute = 2;
constexpr int kOutlineAttribute = 3;
constexpr int kDiscAttribute = 5;
constexpr int kBlueAttribute = 6;
constexpr int kGreenAttribute = 7;
constexpr int kRedAttribute = 8;
constexpr int kBlackAttribute = 0;
constexpr std::int64_t kVerdictGrey = 4079166;   // red, green, blue 62
constexpr std::int64_t kOutlineWhite = 4144959;  // red, green, blue 63
constexpr std::int64_t kBlueOnly = 4128768;      // blue 63
constexpr std::int64_t kGreenOnly = 16128;       // green 63
constexpr std::int64_t kRedOnly = 63;            // red 63

constexpr float kDrawRange = 60.0f;  // a draw is 1 to 60
constexpr int kHighestLevel = 63;
constexpr int kLowestLevel = 0;

constexpr Point kDiscCentre{320, 240};
constexpr int kDiscRadius = 82;

// The bars stand in frames whose insides are rows 419 to 478.
constexpr int kBarBase = 480;  // a bar's top starts at kBarBase - level
constexpr int kBarTopLimit = 419;
constexpr int kBarBottomLimit = 478;
constexpr int kLabelRow = 26;
constexpr int kBarFrameTop = 418;
constexpr int kBarFrameBottom = 479;
constexpr int kLabelBoxTop = 396;

// One level bar: its frame, label box, label and drawing columns.
struct BarLayout {
  Point outlineFrom;
  Point outlineTo;
  Point insideFrom;
  Point insideTo;
  Point labelFrom;
  Point labelTo;
  Point labelInsideFrom;
  Point labelInsideTo;
  int labelColumn;
  std::string_view label;
  int attribute;
  int left;  // columns of the bar itself
  int right;
};

// A bar's frame from `frameLeft` to `frameRight`: its label box stands on
// the frame's top edge, the bar is drawn between the frame's sides.
constexpr BarLayout MakeBar(int frameLeft, int frameRight, int labelColumn, std::string_view label,
                            int attribute) {
  return {.outlineFrom = {frameLeft, kBarFrameTop},
          .outlineTo = {frameRight, kBarFrameBottom},
          .insideFrom = {frameLeft + 1, kBarFrameTop + 1},
          .insideTo = {frameRight - 1, kBarFrameBottom - 1},
          .labelFrom = {frameLeft, kLabelBoxTop},
          .labelTo = {frameRight, kBarFrameTop},
          .labelInsideFrom = {frameLeft + 1, kLabelBoxTop + 1},
          .labelInsideTo = {frameRight - 1, kBarFrameTop - 1},
          .labelColumn = labelColumn,
          .label = label,
          .attribute = attribute,
          .left = frameLeft + 1,
          .right = frameRight - 1};
}

// Left to right: blue, red, green. Neighbours share their edge column.
constexpr BarLayout kBlueBar = MakeBar(1, 24, 2, "B", kBlueAttribute);
constexpr BarLayout kRedBar = MakeBar(24, 48, 5, "R", kRedAttribute);
constexpr BarLayout kGreenBar = MakeBar(48, 72, 8, "G", kGreenAttribute);

int DrawLevel(Pc& pc) {
  return static_cast<int>(std::floor(pc.RandomUnit() * kDrawRange)) + 1;
}

void DrawBarTop(Display& display, const BarLayout& bar, int barTop, int attribute) {
  display.DrawLine({bar.left, barTop}, {bar.right, barTop}, attribute);
}

// The bar top moves one row per step and is held inside the frame, so
// after a clamp it no longer follows the level.
void RaiseLevel(Display& display, const BarLayout& bar, int& level, int& barTop) {
  ++level;
  --barTop;
  if (barTop < kBarTopLimit) barTop = kBarTopLimit;
  DrawBarTop(display, bar, barTop, bar.attribute);
}

// The old top row is erased before the new one is drawn.
void LowerLevel(Display& display, const BarLayout& bar, int& level, int& barTop) {
  --level;
  DrawBarTop(display, bar, barTop, kBlackAttribute);
  ++barTop;
  if (barTop > kBarBottomLimit) barTop = kBarBottomLimit;
  DrawBarTop(display, bar, barTop, bar.attribute);
}

}  // namespace

void EnterChallengeMode(Pc& pc) {
  Display& display = pc.display();
  display.ClearScreen();  // the menu is still shown in mode 13
  display.SetScreenMode(kChallengeMode);
  display.SetPaletteEntry(kVerdictAttribute, kVerdictGrey);
}

void DrawChallengeLevels(Pc& pc, ChallengeState& state) {
  // All six are drawn again, in the same order, until no start level
  // equals its target.
  for (;;) {
    state.red = DrawLevel(pc);
    state.green = DrawLevel(pc);
    state.blue = DrawLevel(pc);
    state.targetRed = DrawLevel(pc);
    if (state.red == state.targetRed) continue;
    state.targetBlue = DrawLevel(pc);
    if (state.blue == state.targetBlue) continue;
    state.targetGreen = DrawLevel(pc);
    if (state.green == state.targetGreen) continue;
    return;
  }
}

void DrawChallengeScreen(Pc& pc, ChallengeState& state) {
  Display& display = pc.display();

  // The background and the disc change colour through their palette
  // entries alone; they are painted once.
  display.SetPaletteEntry(kBackgroundAttribute, PaletteValue(state.red, state.green, state.blue));
  display.FloodFill({0, 0}, kBackgroundAttribute);
  display.SetPaletteEntry(kDiscAttribute,
                          PaletteValue(state.targetRed, state.targetGreen, state.targetBlue));
  display.DrawCircle(kDiscCentre, kDiscRadius, kDiscAttribute);
  display.FloodFill(kDiscCentre, kDiscAttribute);

  display.SetPaletteEntry(kOutlineAttribute, kOutlineWhite);
  display.SetPaletteEntry(kBlueAttribute, kBlueOnly);
  display.SetPaletteEntry(kGreenAttribute, kGreenOnly);
  display.SetPaletteEntry(kRedAttribute, kRedOnly);

  const BarLayout* const bars[] = {&kBlueBar, &kRedBar, &kGreenBar};
  for (const BarLayout* bar : bars) {
    display.DrawBox(bar->outlineFrom, bar->outlineTo, kOutlineAttribute);
    display.FillBox(bar->insideFrom, bar->insideTo, kBlackAttribute);
  }
  for (const BarLayout* bar : bars) {
    display.DrawBox(bar->labelFrom, bar->labelTo, kOutlineAttribute);
    display.FillBox(bar->labelInsideFrom, bar->labelInsideTo, kBlackAttribute);
    display.SetColour(bar->attribute);
    display.LocateCursor(kLabelRow, bar->labelColumn);
    display.PrintText(bar->label, TextEnd::NewLine);
  }

  // A start level of 1 puts the top on row 479, the frame's bottom edge.
  state.blueBarTop = kBarBase - state.blue;
  display.FillBox({kBlueBar.left, kBarBottomLimit}, {kBlueBar.right, state.blueBarTop},
                  kBlueAttribute);
  state.redBarTop = kBarBase - state.red;
  display.FillBox({kRedBar.left, kBarBottomLimit}, {kRedBar.right, state.redBarTop}, kRedAttribute);
  state.greenBarTop = kBarBase - state.green;
  display.FillBox({kGreenBar.left, kBarBottomLimit}, {kGreenBar.right, state.greenBarTop},
                  kGreenAttribute);
}

Screen RunChallengeLoop(Pc& pc, ChallengeState& state) {
  Display& display = pc.display();
  const std::string_view enter(&kEnterKey, 1);

  // No pause between polls; one pass changes at most one level by one.
  for (;;) {
    state.challengeKey = pc.PollKey();
    const KeyString& key = state.challengeKey;

    if (key == "1" && state.blue <= kHighestLevel - 1) {
      RaiseLevel(display, kBlueBar, state.blue, state.blueBarTop);
    }
    if (key == "3" && state.green <= kHighestLevel - 1) {
      RaiseLevel(display, kGreenBar, state.green, state.greenBarTop);
    }
    if (key == "2" && state.red <= kHighestLevel - 1) {
      RaiseLevel(display, kRedBar, state.red, state.redBarTop);
    }
    if ((key == "Q" || key == "q") && state.blue >= kLowestLevel + 1) {
      LowerLevel(display, kBlueBar, state.blue, state.blueBarTop);
    }
    if ((key == "E" || key == "e") && state.green >= kLowestLevel + 1) {
      LowerLevel(display, kGreenBar, state.green, state.greenBarTop);
    }
    if ((key == "W" || key == "w") && state.red >= kLowestLevel + 1) {
      LowerLevel(display, kRedBar, state.red, state.redBarTop);
    }

    // Written on every pass, changed or not.
    display.SetPaletteEntry(kBackgroundAttribute, PaletteValue(state.red, state.green, state.blue));

    if (key == "x" || key == "X") return Screen::MainMenu;
    if (key == enter) return Screen::ChallengeVerdict;
  }
}

Screen Challenge(Pc& pc, ChallengeState& state) {
  EnterChallengeMode(pc);
  pc.SeedFromClock();
  DrawChallengeLevels(pc, state);
  DrawChallengeScreen(pc, state);
  return RunChallengeLoop(pc, state);
}

}  // namespace prismatollo
