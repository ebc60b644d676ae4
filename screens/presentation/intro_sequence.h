#pragma once

#include "screens/screen.h"

namespace prismatollo {

class Pc;

// The grey frame, the fading title, the six colour passes with their
// notes and the two joke screens. Reads no key.
Screen IntroSequence(Pc& pc);

}  // namespace prismatollo
