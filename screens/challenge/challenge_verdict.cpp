#include "screens/challenge/challenge_verdict.h"

#include <string_view>

#include "platform/display.h"
#include "platform/pc.h"

namespace prismatollo {

namespace {

constexpr int kVerdictAttribute = 2;  // grey 62, set by the challenge
constexpr int kVerdictColumn = 25;
constexpr int kRedRow = 25;
constexpr int kBlueRow = 26;
constexpr int kGreenRow = 27;
constexpr int kPraiseRow = 28;
constexpr int kCloseRange = 10;

struct VerdictTexts {
  std::string_view perfect;
  std::string_view tooHigh;
  std::string_view tooLow;
  std::string_view close;
};

constexpr VerdictTexts kRedTexts{"You did it!  Red is a Perfect match!", "Red was too high",
                                 "Red was too low.", "Close, Red was only"};
constexpr VerdictTexts kBlueTexts{"You did it!  Blue is a Perfect match!", "Blue was too high",
                                  "Blue was too low.", "Close, Blue was only"};
constexpr VerdictTexts kGreenTexts{"You did it!  Green is a Perfect match!", "Green was too high",
                                   "Green was too low.", "Close, Green was only"};

// Five separate tests, of which at most one holds. The blanks around the
// distance come from PrintNumber.
void JudgeComponent(Display& display, int level, int target, const VerdictTexts& texts) {
  const int difference = level - target;
  if (difference == 0) display.PrintText(texts.perfect, TextEnd::SameLine);
  if (difference > kCloseRange) display.PrintText(texts.tooHigh, TextEnd::NewLine);
  if (difference < -kCloseRange) display.PrintText(texts.tooLow, TextEnd::NewLine);
  // A distance of exactly 10 counts as close, so every difference gets a line.
  if (difference >= 1 && difference <= kCloseRange) {
    display.PrintText(texts.close, TextEnd::SameLine);
    display.PrintNumber(difference);
    display.PrintText("too high", TextEnd::NewLine);
  }
  if (difference <= -1 && difference >= -kCloseRange) {
    display.PrintText(texts.close, TextEnd::SameLine);
    display.PrintNumber(-difference);
    display.PrintText("too low", TextEnd::NewLine);
  }
}

}  // namespace

Screen ChallengeVerdict(Pc& pc, const ChallengeState& state) {
  Display& display = pc.display();

  // Written over the challenge's picture; nothing is cleared.
  display.SetColour(kVerdictAttribute);
  display.LocateCursor(kRedRow, kVerdictColumn);
  JudgeComponent(display, state.red, state.targetRed, kRedTexts);
  display.LocateCursor(kBlueRow, kVerdictColumn);
  JudgeComponent(display, state.blue, state.targetBlue, kBlueTexts);
  display.LocateCursor(kGreenRow, kVerdictColumn);
  JudgeComponent(display, state.green, state.targetGreen, kGreenTexts);

  if (state.green == state.targetGreen && state.blue == state.targetBlue &&
      state.red == state.targetRed) {
    display.LocateCursor(kPraiseRow, kVerdictColumn);
    display.PrintText("You are an excellent Player!", TextEnd::SameLine);
    display.LocateCursor(kPraiseRow + 1, kVerdictColumn);
    display.PrintText("You got them all correct!", TextEnd::SameLine);
  }

  // Any key, one or two characters, goes back to the menu.
  while (pc.PollKey().empty()) {
  }
  return Screen::MainMenu;
}

}  // namespace prismatollo
