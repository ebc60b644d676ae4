// The SDL2 window host: a 4:3 picture, the keyboard, and the speaker
// through SDL audio.
#pragma once

#include <memory>
#include <string>

#include "host/host.h"

namespace prismatollo {

struct WindowOptions {
  bool fullscreen = false;
  bool mute = false;
  std::string traceFile;  // developer aid: key and present times for the benchmarks
};

// Opens the window and, where there is one, the audio device. Without a
// display returns nullptr and sets `error` to a one-line message.
std::unique_ptr<Host> OpenWindowHost(const WindowOptions& options, std::string& error);

}  // namespace prismatollo
