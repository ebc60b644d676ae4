// What the window remembers between runs: its last size and whether it
// was fullscreen, in a small file under the XDG state directory
// ($XDG_STATE_HOME, else ~/.local/state) at prismatollo/window:
//   size 960x720
//   fullscreen no
#pragma once

#include <string>

namespace prismatollo {

struct WindowSettings {
  int width = 0;  // 0: none remembered
  int height = 0;
  bool fullscreen = false;
};

// The file's path; empty when neither XDG_STATE_HOME nor HOME is set.
std::string WindowSettingsPath();

// The remembered settings, or none. A file that cannot be read as such is
// ignored, with one line saying so in `warning`.
WindowSettings LoadWindowSettings(const std::string& path, std::string& warning);

// Writes them (under a temporary name, then renamed into place); false
// when they could not be written, which costs nothing but the memory.
bool SaveWindowSettings(const std::string& path, const WindowSettings& settings);

}  // namespace prismatollo
