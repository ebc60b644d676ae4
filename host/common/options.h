// The command line of prismatollo, turned into settings for main.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "host/common/key_script.h"
#include "host/common/option_table.h"
#include "host/common/setting_values.h"
#include "platform/pc.h"
#include "platform/time_units.h"

namespace prismatollo {

constexpr std::string_view kProgramVersion = "prismatollo 1.0.0";

struct Options {
  HostKind host = HostKind::Window;
  bool fullscreen = false;                      // window: start fullscreen
  bool mute = false;                            // window, terminal: no sound
  std::int64_t countUs = PcSettings{}.countUs;  // length of one Delay count
  std::int64_t clockHundredths = 0;             // headless: time of day at the start
  KeyScript keys;                               // headless: from --keys or --keys-file
  std::string screenshot;                       // PNG of the screen at the end, if set
  std::string wav;                              // headless: the speaker's signal, if set
  std::string gif;                              // the run as an animated GIF, if set
  std::string record;                           // window: the keys as a key script, if set
  std::string captureDir;                       // window: where hotkey captures go, if set
  int scale = 0;                                // window: 1..8 times 640 x 480; 0: not given
  int volume = 100;                             // window: the speaker's level, 0..100
  bool verbose = false;                         // say more on stderr
  std::string printer = PcSettings{}.printer;   // where LPT1 prints
  std::int64_t printerTimeoutMs = 30 * kMillisecondsPerSecond;  // a printer that takes nothing: 24
  std::string trace;  // window: developer trace of keys and presents
};

// What to do: run with `options`, or print `output` (stdout) and `error`
// (stderr) and exit with `exitStatus` without running anything.
struct CommandLine {
  bool run = false;
  Options options;
  int exitStatus = 0;
  std::string output;
  std::string error;
};

constexpr int kUsageExitStatus = 2;

// Reads --keys-file too. A bad option or value gives exit status 2 and an
// error naming what is wrong, followed by the usage text; a mistake inside
// a key script, or a key script file that cannot be read, is one line that
// names where it is, without the usage.
CommandLine ParseCommandLine(int argc, const char* const* argv);

}  // namespace prismatollo
