#pragma once

#include "app/screen.h"
#include "challenge/challenge_state.h"

namespace prismatollo {

class Pc;

// Sets up a random challenge in mode 12 and runs its control loop until
// "x"/"X" (back to the menu) or ENTER (on to the verdict).
Screen Challenge(Pc& pc, ChallengeState& state);

}  // namespace prismatollo
