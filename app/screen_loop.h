#pragma once

#include "screens/screen.h"

namespace prismatollo {

class Pc;

// Runs the screens from `first` until one returns Screen::End, then ends
// the program (closes the printer, stops sound), and returns the exit
// status: 0, or the number of a fatal error after its report. The one
// place where a ProgramEnd thrown by the host (keys ran out, the window
// closed, a stop signal) ends the run with its status.
int RunProgram(Pc& pc, Screen first = Screen::IntroSequence);

}  // namespace prismatollo
