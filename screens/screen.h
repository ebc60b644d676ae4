// The screens of the program and the passages between them.
#pragma once

namespace prismatollo {

// Each screen runs its statements and names the screen that comes next.
enum class Screen {
  IntroSequence,
  MainMenu,
  Challenge,
  ChallengeVerdict,
  HelpScreen,
  CreditsScreen,
  DonationAppeal,
  OrderForm,
  End,
};

}  // namespace prismatollo
