// The SDL2 window host: a 4:3 picture, the keyboard, and the speaker
// through SDL audio.
#pragma once

#include "host/common/options.h"
#include "host/common/program_host.h"

namespace prismatollo {

// Opens the window from the command line's options and, where there is
// one, the audio device. Without a display gives no host and the plain
// reason ("no display available (...)"), without the program's name or a
// hint. A file that cannot be written during the run (--gif, --record) is
// reported through `outputs`.
HostOpening OpenWindow(const Options& options, RunOutputs& outputs);

}  // namespace prismatollo
