#include "app/screen_loop.h"

#include "platform/pc.h"
#include "screens/challenge/challenge.h"
#include "screens/challenge/challenge_verdict.h"
#include "screens/menu/help_screen.h"
#include "screens/menu/main_menu.h"
#include "screens/presentation/credits_screen.h"
#include "screens/presentation/donation_appeal.h"
#include "screens/presentation/intro_sequence.h"
#include "screens/presentation/order_form.h"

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
  // A fatal error's number is the exit status, so a failure is never
  // reported as success, even when the run ends during its report.
  int fatalStatus = 0;
  try {
    try {
      while (screen != Screen::End) screen = RunScreen(pc, screen, state);
      pc.EndProgram();  // a spooler's failure here is reported like any other
    } catch (const FatalError& error) {
      fatalStatus = error.number();
      pc.ReportFatalError(error);
      pc.EndProgram();
    }
    return fatalStatus;
  } catch (const ProgramEnd& end) {
    // The host ended the run: keys ran out, the window closed, a signal.
    return fatalStatus != 0 ? fatalStatus : end.status;
  } catch (const FatalError& error) {
    // A fault while the report stood: the first fault's number stands.
    return fatalStatus != 0 ? fatalStatus : error.number();
  }
}

}  // namespace prismatollo
