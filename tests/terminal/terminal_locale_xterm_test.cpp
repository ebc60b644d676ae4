// A real xterm in the C locale (LANG=C, LC_ALL=C), which takes bytes beyond
// ASCII as Latin-1 characters and C1 controls: every screen, read back as
// xterm itself prints it (its print-everything action, bound to a key), is
// the headless host's screen in ASCII and DEC line drawing, with no stray
// byte. Skipped where Xvfb, xterm or xdotool is missing.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "host/terminal/cp437.h"
#include "host/terminal/terminal_layout.h"
#include "host/terminal/terminal_screen.h"
#include "platform/display.h"
#include "screens/presentation/credits_screen.h"
#include "screens/screen.h"
#include "support/expected_verdict.h"
#include "support/output_files.h"
#include "support/sanitized.h"
#include "support/screen_test.h"
#include "terminal/x_terminal.h"

namespace prismatollo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kXterm = "/usr/bin/xterm";
constexpr auto kEnough = 60s;  // far longer than it takes on a loaded machine
// The opening's holds stand 9000 and 10000 counts and the credits 17000:
// 0.9 to 1.7 s here, three times that under the sanitizers, where each print
// of the screen takes longer than the credits stand at the faster pace.
#ifdef PRISMATOLLO_SANITIZED
constexpr const char* kGameArgs = "--count-us 300";
#else
constexpr const char* kGameArgs = "--count-us 100";
#endif
constexpr int kColumns = 80;
constexpr int kRows = 30;

// DEC special graphics as the characters they draw, for the letters from
// '_' to '~'.
constexpr std::string_view kDecGraphics[] = {" ", "◆", "▒", "␉", "␌", "␍", "␊", "°", "±", "␤", "␋",
                                             "┘", "┐", "┌", "└", "┼", "⎺", "⎻", "─", "⎼", "⎽", "├",
                                             "┤", "┴", "┬", "│", "≤", "≥", "π", "≠", "£", "·"};

// Text as a terminal in the C locale shows it, one line for each line
// break: ESC sequences dropped, the characters between SO and SI in DEC
// special graphics. Any other control or byte beyond ASCII is kept as a
// \xHH escape, so that it shows as garbage.
std::vector<std::string> Shown(std::string_view bytes) {
  std::vector<std::string> lines(1);
  bool shifted = false;
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    const unsigned char c = static_cast<unsigned char>(bytes[at]);
    if (c == '\x1b' && at + 1 < bytes.size()) {
      if (bytes[at + 1] == '[') {  // CSI: up to its final byte
        at += 2;
        while (at < bytes.size() && !(bytes[at] >= 0x40 && bytes[at] <= 0x7E)) ++at;
      } else {
        at += bytes[at + 1] == '#' || bytes[at + 1] == '(' || bytes[at + 1] == ')' ? 2 : 1;
      }
    } else if (c == '\x0e' || c == '\x0f') {
      shifted = c == '\x0e';
    } else if (c == '\n') {
      lines.emplace_back();
    } else if (c == '\r') {
    } else if (c < 0x20 || c >= 0x7F) {
      static constexpr char kDigits[] = "0123456789abcdef";
      lines.back() += std::string("\\x") + kDigits[c >> 4] + kDigits[c & 15];
    } else if (shifted && c >= '_') {
      lines.back() += kDecGraphics[c - '_'];
    } else {
      lines.back() += static_cast<char>(c);
    }
  }
  for (std::string& line : lines) line.erase(line.find_last_not_of(' ') + 1);
  return lines;
}

// The lines the terminal host shows for `display` in the C locale.
std::vector<std::string> ExpectedLines(const Display& display, TerminalSize size) {
  TerminalScreen screen(ColourDepth::TrueColour, PictureProtocol::Symbols,
                        CharacterSet::DecGraphics);
  screen.Reset(size);
  std::string bytes;
  screen.Update(display, bytes);
  std::string text;
  for (int row = 0; row < size.rows; ++row) {
    for (int column = 0; column < size.columns; ++column) {
      const TerminalCell& cell =
          screen.cells()[static_cast<std::size_t>(row * size.columns + column)];
      text.append(cell.text.data(), cell.length);
    }
    text += '\n';
  }
  std::vector<std::string> lines = Shown(text);
  lines.pop_back();  // after the last line break
  return lines;
}

// The screen at the end of a headless run from the opening with `keys`.
std::vector<std::string> Expected(Screen first, const std::string& keys, TerminalSize size) {
  test::ScreenRig rig(keys);
  rig.RunProgramFrom(first);
  return ExpectedLines(rig.display(), size);
}

class XtermInTheCLocale : public test::XTerminalTest {
 protected:
  void SetUp() override {
    if (!fs::exists(kXterm) || !fs::exists(test::kXdotool)) {
      GTEST_SKIP() << "needs xterm and xdotool";
    }
    XTerminalTest::SetUp();
    if (IsSkipped()) return;
    printed_ = dir_ / "printed.txt";
    // F9 prints the whole screen through `cat` into a file of its own, the
    // pipe closed after each print.
    const std::vector<std::string> args = {
        "-geometry", "80x30+0+0",
        "-fa",       "DejaVu Sans Mono",
        "-fs",       "11",
        "-xrm",      "XTerm*printerCommand: cat >" + printed_.string(),
        "-xrm",      "XTerm*printerAutoClose: true",
        "-xrm",      "XTerm*VT100.translations: #override <Key>F9: print-everything()",
        "-e"};
    // The opening's screens as the game will show them, worked out before
    // it starts: worked out after, under the sanitizers on a busy machine,
    // they took longer than the opening stands, and the game was at the
    // menu before the first was looked for. Their lines follow once the
    // terminal has reported its size.
    test::ForEachOpeningHold([&](const Display& display) { holds_.push_back(display); });
    // The game starts once xterm has printed a screen (the file `go`), so
    // that no screen of the opening passes while a first F9 is lost to a
    // terminal not yet taking keys.
    StartShell(kXterm, args,
               "echo $$ >game.pid; while [ ! -e go ]; do sleep 0.05; done; exec " +
                   test::ShellQuote(PRISMATOLLO_BINARY) + " --host terminal --mute " + kGameArgs +
                   " 2>game.err",
               {"LANG=C", "LC_ALL=C"});
  }

  // Prints until xterm prints, then lets the game start.
  ::testing::AssertionResult StartOncePrinting() {
    const auto deadline = std::chrono::steady_clock::now() + kEnough;
    while (Print().empty()) {
      if (std::chrono::steady_clock::now() > deadline) {
        return ::testing::AssertionFailure() << "xterm printed nothing on F9";
      }
    }
    std::ofstream(dir_ / "go").put('\n');
    return ::testing::AssertionSuccess();
  }

  // The screen as xterm prints it now; empty when it prints nothing.
  std::vector<std::string> Print() {
    fs::remove(printed_);
    TypeKey("F9");
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(30ms);
      std::vector<std::string> lines = Shown(test::ReadFileBytes(printed_.string()));
      if (lines.size() > kRows) {  // every row's line break is in
        lines.resize(kRows);
        return lines;
      }
    }
    return {};
  }

  // Prints the screen until it is `expected`; the last print otherwise.
  ::testing::AssertionResult Shows(const std::vector<std::string>& expected, const char* what) {
    std::vector<std::string> printed;
    const auto deadline = std::chrono::steady_clock::now() + kEnough;
    while (std::chrono::steady_clock::now() < deadline) {
      printed = Print();
      if (printed == expected) return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << what << ": printed\n"
                                         << test::JoinedLines(printed) << "expected\n"
                                         << test::JoinedLines(expected) << GameErrors();
  }

  // Prints the screen until `found` says it is the one; the last print.
  template <typename Found>
  std::vector<std::string> PrintUntil(Found found) {
    std::vector<std::string> printed;
    const auto deadline = std::chrono::steady_clock::now() + kEnough;
    while (std::chrono::steady_clock::now() < deadline) {
      printed = Print();
      if (found(printed)) break;
    }
    return printed;
  }

  fs::path printed_;
  std::vector<Display> holds_;  // the opening's screens, in order
};

// No byte a C locale shows as garbage: nothing beyond ASCII, no control.
bool Clean(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    if (line.find("\\x") != std::string::npos) return false;
  }
  return true;
}

bool HasLine(const std::vector<std::string>& lines, const std::string& text) {
  for (const std::string& line : lines) {
    if (line.find(text) != std::string::npos) return true;
  }
  return false;
}

TEST_F(XtermInTheCLocale, EveryScreenShowsItsLinesAndWordsAndNoStrayByte) {
  const TerminalSize size = ReportedSize();
  ASSERT_EQ(size.columns, kColumns);
  ASSERT_EQ(size.rows, kRows);
  // The opening's grey frame with its title, its two jokes, and the menu.
  std::vector<std::vector<std::string>> holds;
  for (const Display& display : holds_) holds.push_back(ExpectedLines(display, size));
  ASSERT_EQ(holds.size(), 4u);
  ASSERT_TRUE(StartOncePrinting());
  for (std::size_t i = 0; i < holds.size(); ++i) {
    ASSERT_TRUE(Shows(holds[i], ("opening screen " + std::to_string(i)).c_str()));
  }
  TypeKey("2");
  ASSERT_TRUE(Shows(Expected(Screen::IntroSequence, "2", size), "help"));
  TypeKey("x");
  ASSERT_TRUE(Shows(Expected(Screen::IntroSequence, "2 x", size), "menu"));
  // The challenge's labels, then the verdict's three lines, whatever the
  // colours were.
  TypeKey("1");
  // Text row 26, columns 2, 5 and 8.
  const auto labelsShown = [](const std::vector<std::string>& lines) {
    return lines.size() > 25 && lines[25].starts_with(" B  R  G");
  };
  std::vector<std::string> printed = PrintUntil(labelsShown);
  ASSERT_TRUE(labelsShown(printed)) << test::JoinedLines(printed);
  EXPECT_TRUE(Clean(printed)) << test::JoinedLines(printed);
  TypeKey("Return");
  const auto verdictShown = [](const std::vector<std::string>& lines) {
    for (const char* component : {"Red", "Blue", "Green"}) {
      bool found = false;
      for (int difference = -63; difference <= 63 && !found; ++difference) {
        found = HasLine(lines, test::ExpectedVerdictLine(component, difference));
      }
      if (!found) return false;
    }
    return true;
  };
  printed = PrintUntil(verdictShown);
  ASSERT_TRUE(verdictShown(printed)) << test::JoinedLines(printed);
  EXPECT_TRUE(Clean(printed)) << test::JoinedLines(printed);
  // Back to the menu, then the credits and the appeal.
  TypeKey("space");
  ASSERT_TRUE(Shows(Expected(Screen::IntroSequence, "", size), "menu after the verdict"));
  TypeKey("3");
  test::ScreenRig credits;
  credits.Run(CreditsScreen);
  ASSERT_TRUE(Shows(ExpectedLines(credits.display(), size), "credits"));
  ASSERT_TRUE(Shows(Expected(Screen::CreditsScreen, "", size), "appeal"));
}

}  // namespace
}  // namespace prismatollo
