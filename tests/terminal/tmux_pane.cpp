/*
 * Runs a command in a tmux server of its own and reads the pane back as plain lines or coloured
 * cells. Each operation is a separate tmux process run through one helper, so the object itself
 * keeps little more than the server's socket and the pane's size. Sending keys does not wait for
 * the program to redraw; callers follow it with a polling wait, which captures the pane afresh at
 * each try. The server lives from construction to destruction.
 */
#include "terminal/tmux_pane.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "support/run_binary.h"

namespace prismatollo::test {

namespace {

constexpr int kPollMs = 20;

// The UTF-8 length of the character starting with `lead`.
std::size_t Utf8Length(unsigned char lead) {
  // Expects a lead byte, not a continuation byte: 0xE2, which opens the block characters, gives 3.
  return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

// Changes only the colours that the codes name and leaves other attributes, such as bold, without
// effect. "38;2;251;251;251" becomes a foreground of {true, 251, 251, 251}.
void ApplySgr(const std::string& parameters, PaneColour& foreground, PaneColour& background) {
  // The initial zero makes an empty parameter list a reset, as SGR defines it.
  std::vector<int> n{0};
  for (char c : parameters) {
    if (c == ';') {
      n.push_back(0);
    } else if (c >= '0' && c <= '9') {
      n.back() = n.back() * 10 + (c - '0');
    }
  }
  for (std::size_t i = 0; i < n.size(); ++i) {
    const int code = n[i];
    if (code == 0) {
      foreground = background = PaneColour{};
    } else if (code == 39) {
      foreground = PaneColour{};
    } else if (code == 49) {
      background = PaneColour{};
    } else if ((code == 38 || code == 48) && i + 4 < n.size() && n[i + 1] == 2) {
      PaneColour colour{true, static_cast<std::uint8_t>(n[i + 2]),
                        static_cast<std::uint8_t>(n[i + 3]), static_cast<std::uint8_t>(n[i + 4])};
      (code == 38 ? foreground : background) = colour;
      // Steps over the operands, which would otherwise be read as codes: the zeros of "38;2;0;0;0"
      // would reset both colours.
      i += 4;
    } else if ((code == 38 || code == 48) && i + 2 < n.size() && n[i + 1] == 5) {
      // A 256-colour index: kept as red = index, marked by green = blue = 255.
      PaneColour colour{true, static_cast<std::uint8_t>(n[i + 2]), 255, 255};
      (code == 38 ? foreground : background) = colour;
      i += 2;
    } else if ((code >= 30 && code <= 37) || (code >= 90 && code <= 97)) {
      // The code itself is kept as red, with green and blue 0, so 34 and 94 stay distinct.
      foreground = PaneColour{true, static_cast<std::uint8_t>(code), 0, 0};
    } else if ((code >= 40 && code <= 47) || (code >= 100 && code <= 107)) {
      background = PaneColour{true, static_cast<std::uint8_t>(code), 0, 0};
    }
  }
}

}  // namespace

// A quote inside closes the string, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
std::string ShellQuote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

// Works byte by byte, so it suits ASCII only. A blank in the text becomes three: "a b" gives "a
// b".
std::string TwoCellText(const std::string& text) {
  std::string spaced;
  for (std::size_t i = 0; i < text.size(); ++i) {
    spaced += text[i];
    if (i + 1 < text.size()) spaced += ' ';
  }
  return spaced;
}

TmuxPane::TmuxPane(int columns, int rows, const std::string& command)
    : columns_(columns), rows_(rows) {
  // The process id separates test processes running at once, the counter the panes within one.
  static std::atomic<int> counter{0};
  socket_ = "prismatollo-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
  // In one go, before the command can end: the pane stays to be read once it
  // has, and the window keeps the size asked for.
  Tmux({"-f",
        "/dev/null",
        "new-session",
        "-d",
        "-x",
        std::to_string(columns),
        "-y",
        std::to_string(rows),
        "-s",
        "game",
        command,
        ";",
        "set-option",
        "-g",
        "remain-on-exit",
        "on",
        ";",
        "set-option",
        "-g",
        "window-size",
        "manual"});
  // A session that exists lists at least one pane; no output means it was not created.
  started_ = !Tmux({"list-panes", "-t", "game", "-F", "#{pane_pid}"}).empty();
  // Asked while the server still runs, because the destructor needs the path after killing it.
  socketPath_ = Tmux({"display-message", "-p", "#{socket_path}"});
  while (!socketPath_.empty() && socketPath_.back() == '\n') socketPath_.pop_back();
}

TmuxPane::~TmuxPane() {
  Tmux({"kill-server"});
  // tmux leaves its socket behind; this server's own, by its unique name.
  if (std::filesystem::path(socketPath_).filename() == socket_) {
    // With an error code the removal cannot throw out of the destructor.
    std::error_code ignored;
    std::filesystem::remove(socketPath_, ignored);
  }
}

std::string TmuxPane::Tmux(std::vector<std::string> args) {
  // The socket option must precede the tmux command, so that every call reaches this server.
  args.insert(args.begin(), {"-L", socket_});
  RunSettings settings;
  settings.timeoutS = 30;
  return RunBinary("/usr/bin/tmux", args, settings).out;
}

std::vector<std::string> TmuxPane::Lines() {
  const std::string text = Tmux({"capture-pane", "-p", "-t", "game"});
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

std::string TmuxPane::History() {
  return Tmux({"capture-pane", "-p", "-J", "-S", "-", "-t", "game"});
}

// The colours carry on from one line to the next, since an escape sequence appears only where they
// change.
std::vector<std::vector<PaneCell>> TmuxPane::Cells() {
  const std::string text = Tmux({"capture-pane", "-p", "-e", "-N", "-t", "game"});
  std::vector<std::vector<PaneCell>> cells;
  std::vector<PaneCell> row;
  PaneColour foreground;
  PaneColour background;
  std::size_t at = 0;
  while (at < text.size()) {
    const char c = text[at];
    if (c == '\n') {
      // Brings each row to the full width, so that a column index below it is valid; the last
      // value marks the filler cells.
      row.resize(static_cast<std::size_t>(columns_), PaneCell{" ", {}, {}, true});
      cells.push_back(row);
      row.clear();
      ++at;
    } else if (c == '\x1b' && at + 1 < text.size() && text[at + 1] == '[') {
      std::size_t end = at + 2;
      while (end < text.size() && !(text[end] >= 0x40 && text[end] <= 0x7E)) ++end;
      // Sequences with another final byte are skipped without effect.
      if (end < text.size() && text[end] == 'm') {
        ApplySgr(text.substr(at + 2, end - at - 2), foreground, background);
      }
      at = end + 1;
    } else {
      const std::size_t length = Utf8Length(static_cast<unsigned char>(c));
      row.push_back(PaneCell{text.substr(at, length), foreground, background});
      at += length;
    }
  }
  return cells;
}

// Takes tmux key names, so "Enter" is one key; SendLiteral sends such a word as its letters.
void TmuxPane::SendKeys(const std::vector<std::string>& keys) {
  std::vector<std::string> args{"send-keys", "-t", "game"};
  args.insert(args.end(), keys.begin(), keys.end());
  Tmux(args);
}

void TmuxPane::SendLiteral(const std::string& bytes) {
  Tmux({"send-keys", "-t", "game", "-l", bytes});
}

void TmuxPane::Resize(int columns, int rows) {
  // Cells() pads to this width, so it has to follow the window's.
  columns_ = columns;
  rows_ = rows;
  Tmux({"resize-window", "-t", "game", "-x", std::to_string(columns), "-y", std::to_string(rows)});
}

bool TmuxPane::WaitFor(const std::function<bool()>& done, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // The condition is tried before the clock, so it runs at least once even with a timeout of zero.
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
  }
  return true;
}

// The text must lie within one screen line; a match broken by wrapping is not found.
bool TmuxPane::WaitForText(const std::string& text, int timeoutMs) {
  return WaitFor(
      [&] {
        for (const std::string& line : Lines()) {
          if (line.find(text) != std::string::npos) return true;
        }
        return false;
      },
      timeoutMs);
}

std::string TmuxPane::Dump() {
  std::string dump;
  for (const std::string& line : Lines()) dump += line + "\n";
  return dump;
}

}  // namespace prismatollo::test
