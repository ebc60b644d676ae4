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
  std::string traceFile;   // developer aid: key and present times for the benchmarks
  std::string captureDir;  // hotkey captures; empty: the pictures folder's Prismatollo
  std::string gif;         // the whole run as an animated GIF, if set
  int scale = 0;           // 1..8 times 640 x 480; 0: the remembered or a fitting size
  int volume = 100;        // the speaker's level, 0 (silent) to 100
  std::string record;      // the session's keys as a key script, if set
  std::int64_t countUs = PcSettings{}.countUs;  // for the record: the pause count of the run
};

// Opens the window and, where there is one, the audio device. Without a
// display returns nullptr and sets `error` to the plain reason ("no display
// available (...)"), without the program's name or a hint.
// A file that cannot be written during the run (--gif) is reported
// through `outputs` when given.
std::unique_ptr<ProgramHost> OpenWindowHost(const WindowOptions& options, std::string& error,
                                            RunOutputs* outputs = nullptr);

// The window host of a command line, or the plain reason why no window
// could be opened.
HostOpening OpenWindow(const Options& options, RunOutputs& outputs);

}  // namespace prismatollo
