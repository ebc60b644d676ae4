// What each host folder offers the program's entry: a host for the virtual
// PC, opened from the command line's options, and the files it writes once
// the screens have ended.
#pragma once

#include <memory>
#include <string>

#include "platform/host.h"

namespace prismatollo {

struct Options;
class RunOutputs;

class ProgramHost : public Host {
 public:
  // The screens have ended and the virtual PC is gone: write what this host
  // gathered during the run (a recording, say) through `outputs`.
  virtual void Finish(RunOutputs& outputs) { (void)outputs; }

  // The screens have ended with `status` (0, the number of the error whose
  // report ended them, or 128 + a stop signal); called before Finish.
  virtual void Ended(int status) { (void)status; }
};

// A host, or the plain reason why none could be opened ("no display
// available (...)"); the entry formats the message once.
struct HostOpening {
  std::unique_ptr<ProgramHost> host;
  std::string reason;
};

// Opens a host from `options`. `outputs` takes the files the host writes
// during the run (screenshots at script items, say) and stays alive until
// after Finish.
using HostOpener = HostOpening (*)(const Options& options, RunOutputs& outputs);

}  // namespace prismatollo
