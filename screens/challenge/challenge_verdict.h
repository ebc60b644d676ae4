#pragma once

#include "screens/challenge/challenge_state.h"
#include "screens/screen.h"

namespace prismatollo {

class Pc;

// Writes one line per component over the challenge's screen, the praise
// when all three match, and waits for any key.
Screen ChallengeVerdict(Pc& pc, const ChallengeState& state);

}  // namespace prismatollo
