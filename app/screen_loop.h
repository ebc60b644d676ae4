#pragma once

#include "app/screen.h"

namespace prismatollo {

class Pc;

// Runs the screens from `first` until the program ends and returns the
// exit status: 0, or the number of a fatal error after its report.
// A ProgramEnd thrown by the host also ends the run with its status.
int RunProgram(Pc& pc, Screen first = Screen::IntroSequence);

}  // namespace prismatollo
