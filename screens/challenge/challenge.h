#pragma once

#include "screens/challenge/challenge_state.h"
#include "screens/screen.h"

namespace prismatollo {

class Pc;

// Sets up a random challenge in mode 12 and runs its control loop until
// "x"/"X" (back to the menu) or ENTER (on to the verdict).
Screen Challenge(Pc& pc, ChallengeState& state);

// The steps of Challenge, in the order it takes them; exposed so that a
// challenge can be drawn and played from chosen levels.

// Clears, selects mode 12 and sets the verdict's text colour (entry 2).
void EnterChallengeMode(Pc& pc);

// Draws the six levels until every target differs from its start level.
void DrawChallengeLevels(Pc& pc, ChallengeState& state);

// Paints the background, the disc, the bar frames, the labels and the
// bars from the levels in `state`, and sets the bar tops.
void DrawChallengeScreen(Pc& pc, ChallengeState& state);

// Polls and adjusts until "x"/"X" (Screen::MainMenu) or ENTER
// (Screen::ChallengeVerdict).
Screen RunChallengeLoop(Pc& pc, ChallengeState& state);

}  // namespace prismatollo
