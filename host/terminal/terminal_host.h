// A host that plays in the terminal the program was started from, also
// over SSH: the display as terminal cells, keys from raw input, sound on a
// local audio device if one opens.
#pragma once

#include "host/common/options.h"
#include "host/common/program_host.h"

namespace prismatollo {

// Opens the terminal host from the command line's options, or gives the
// plain reason (without the "prismatollo: " prefix) when standard input and
// output are not a usable terminal. The terminal is given back when the run
// finishes or the host is destroyed, whichever comes first.
HostOpening OpenTerminal(const Options& options, RunOutputs& outputs);

}  // namespace prismatollo
