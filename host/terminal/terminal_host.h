// A host that plays in the terminal the program was started from, also
// over SSH: the display as terminal cells, keys from raw input, sound on a
// local audio device if one opens.
#pragma once

#include <memory>
#include <string>

#include "host/common/options.h"
#include "host/common/program_host.h"

namespace prismatollo {

struct TerminalOptions {
  bool mute = false;  // no sound even where a device opens
};

// The host, or null with a one-line reason in `error` (without the
// "prismatollo: " prefix) when standard input and output are not a usable
// terminal. The terminal is given back when the run finishes or the host
// is destroyed, whichever comes first.
std::unique_ptr<ProgramHost> OpenTerminalHost(const TerminalOptions& options, std::string& error);

// The terminal host of a command line, or the plain reason why the
// terminal cannot be used.
HostOpening OpenTerminal(const Options& options, RunOutputs& outputs);

}  // namespace prismatollo
