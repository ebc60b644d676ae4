// Debian's kitty on a test's X server, driven through its remote control:
// the screen's text read back and text sent as if typed (kitty_remote.py).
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

// One remote-control command to the kitty at `socket` ("unix:PATH"), sent
// by kitty_remote.py as kitty's own client sends it, without the second of
// CPU that client takes to start.
inline RunResult KittyCommand(const std::string& socket, const std::vector<std::string>& command) {
  std::vector<std::string> args = {
      std::string(PRISMATOLLO_SOURCE_DIR) + "/tests/terminal/kitty_remote.py",
      socket.substr(socket.find(':') + 1)};
  args.insert(args.end(), command.begin(), command.end());
  return RunBinary("/usr/bin/python3", args);
}

// The screen's text as the kitty at `socket` holds it, trailing blanks and
// blank rows at the end dropped.
inline std::vector<std::string> KittyScreenText(const std::string& socket) {
  const RunResult result = KittyCommand(socket, {"get-text"});
  std::vector<std::string> rows;
  std::istringstream lines(result.out);
  std::string line;
  while (std::getline(lines, line)) rows.push_back(line.substr(0, line.find_last_not_of(' ') + 1));
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  return rows;
}

// `text` into the terminal at `socket`, as if typed.
inline void KittySendText(const std::string& socket, const std::string& text) {
  KittyCommand(socket, {"send-text", text});
}

}  // namespace prismatollo::test
