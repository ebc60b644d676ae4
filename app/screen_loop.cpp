#include "app/screen_loop.h"

#include "app/help_screen.h"
#include "app/main_menu.h"
#include "challenge/challenge.h"
#include "challenge/challenge_verdict.h"
#include "platform/pc.h"
#include "presentation/credits_screen.h"
#include "presentation/donation_appeal.h"
#include "presentation/intro_sequence.h"

namespace prismatollo {

namespace {

Screen RunScreen(Pc& pc, Screen screen, ChallengeState& state) {
  switch (screen) {
    case Screen::IntroSequence:
      return IntroSequence(pc);
    case Screen::MainMenu:
      return MainMenu(pc);
    case Screen::Challenge:
      return Challenge(pc, state);
    case Screen::ChallengeVerdict:
      return ChallengeVerdict(pc, state);
    case Screen::HelpScreen:
      return HelpScreen(pc);
    case Screen::CreditsScreen:
      return CreditsScreen(pc);
    case Screen::DonationAppeal:
      return DonationAppeal(pc);
    case Screen::OrderForm:
      return OrderForm(pc);
    case Screen::End:
      break;
  }
  return Screen::End;
}

}  // namespace

int RunProgram(Pc& pc, Screen first) {
  // One loop drives every passage; a screen names the next and returns,
  // so nothing piles up however often the menu is entered.
  ChallengeState state;
  Screen screen = first;
  try {
    while (screen != Screen::End) screen = RunScreen(pc, screen, state);
    return 0;
  } catch (const FatalError& error) {
    // The report ends the program; the error's number is the exit status,
    // so a failure is never reported as success.
    try {
      pc.ReportFatalError(error);
    } catch (const ProgramEnd&) {
    } catch (const FatalError&) {
    }
    return error.number();
  } catch (const ProgramEnd& end) {
    return end.status;
  }
}

}  // namespace prismatollo
