// The SDL2 window host: a 4:3 picture, the keyboard, and the speaker
// through SDL audio.
#pragma once

#include <memory>
#include <string>

#include "host/common/options.h"
#include "host/common/program_host.h"

namespace prismatollo {

struct WindowOptions {
  bool fullscreen = false;
  bool mute = false;
  std::string traceFile;  // developer aid: key and present times for the benchmarks
};

// Opens the window and, where there is one, the audio device. Without a
// display returns nullptr and sets `error` to the plain reason ("no display
// available (...)"), without the program's name or a hint.
std::unique_ptr<ProgramHost> OpenWindowHost(const WindowOptions& options, std::string& error);

// The window host of a command line, or the plain reason why no window
// could be opened.
HostOpening OpenWindow(const Options& options, RunOutputs& outputs);

}  // namespace prismatollo
