// A real terminal for tests: a detached tmux session of a fixed size on a
// server of its own, with keys sent and the screen read back as text and
// colours.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace prismatollo::test {

struct PaneColour {
  bool set = false;  // false: the terminal's own colour
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  bool operator==(const PaneColour&) const = default;
};

// One cell as tmux shows it. tmux leaves blanks that were erased (rather
// than written) out at the end of a row: those cells are `erased`, their
// colour unknown to the test.
struct PaneCell {
  std::string text = " ";
  PaneColour foreground;
  PaneColour background;
  bool erased = false;
};

class TmuxPane {
 public:
  // Runs `command` with sh in a new session `columns` x `rows`.
  TmuxPane(int columns, int rows, const std::string& command);
  ~TmuxPane();
  TmuxPane(const TmuxPane&) = delete;
  TmuxPane& operator=(const TmuxPane&) = delete;

  bool started() const { return started_; }
  int columns() const { return columns_; }
  int rows() const { return rows_; }

  // The screen's rows as text, trailing blanks removed.
  std::vector<std::string> Lines();
  // Everything the pane has shown, scrolled off or not, wrapped lines joined.
  std::string History();
  // The screen's cells with their colours.
  std::vector<std::vector<PaneCell>> Cells();

  // tmux key names ("Escape", "Enter", "C-c", "2") or, literal, bytes.
  void SendKeys(const std::vector<std::string>& keys);
  void SendLiteral(const std::string& bytes);
  void Resize(int columns, int rows);

  // Polls the screen until `done` holds; false after `timeoutMs`.
  bool WaitFor(const std::function<bool()>& done, int timeoutMs = 30000);
  // Waits until some row holds `text`.
  bool WaitForText(const std::string& text, int timeoutMs = 30000);
  // The whole screen as lines, for failure messages.
  std::string Dump();

 private:
  std::string Tmux(std::vector<std::string> args);

  std::string socket_;
  std::string socketPath_;  // where tmux put the server's socket
  int columns_;
  int rows_;
  bool started_ = false;
};

// `text` quoted for sh.
std::string ShellQuote(const std::string& text);

// "Ab" -> "A b": text of a 40-column mode as the terminal shows it, each
// character followed by its second cell.
std::string TwoCellText(const std::string& text);

}  // namespace prismatollo::test
