// Debian's kitty on a test's X server, driven through its remote control:
// the screen's text read back and text sent as if typed.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "support/run_binary.h"

namespace prismatollo::test {

inline constexpr const char* kKitty = "/usr/bin/kitty";

// kitty in DejaVu Sans Mono at 11 points, 1000 x 740 pixels (80 x 30 cells
// of 9 x 18 pixels and some), on X, its remote control at `socket`
// ("unix:PATH"), with none of the user's settings.
inline std::vector<std::string> KittyArgs(const std::string& socket) {
  return {"--config",    "NONE",
          "-o",          "allow_remote_control=yes",
          "-o",          "font_family=DejaVu Sans Mono",
          "-o",          "font_size=11",
          "-o",          "remember_window_size=no",
          "-o",          "initial_window_width=1000",
          "-o",          "initial_window_height=740",
          "-o",          "linux_display_server=x11",
          "--listen-on", socket};
}

// The screen's text as the kitty at `socket` holds it, trailing blanks and
// blank rows at the end dropped.
inline std::vector<std::string> KittyScreenText(const std::string& display,
                                                const std::string& socket) {
  RunSettings settings;
  settings.setEnv = {"DISPLAY=" + display};
  const RunResult result = RunBinary(kKitty, {"@", "--to", socket, "get-text"}, settings);
  std::vector<std::string> rows;
  std::istringstream lines(result.out);
  std::string line;
  while (std::getline(lines, line)) rows.push_back(line.substr(0, line.find_last_not_of(' ') + 1));
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  return rows;
}

// `text` into the terminal at `socket`, as if typed.
inline void KittySendText(const std::string& display, const std::string& socket,
                          const std::string& text) {
  RunSettings settings;
  settings.setEnv = {"DISPLAY=" + display};
  RunBinary(kKitty, {"@", "--to", socket, "send-text", text}, settings);
}

}  // namespace prismatollo::test
