// kitty's pictures: in Debian's kitty on a private Xvfb, each screen's text
// read back from the terminal is the screen's own, with no word of the
// screen before left over the picture; and over a pseudo-terminal that
// answers as kitty, a whole game sends its pictures within 2 MB.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/screen_test.h"
#include "terminal/kitty_remote.h"
#include "terminal/pty_game.h"
#include "terminal/terminal_expect.h"
#include "terminal/x_terminal.h"

namespace prismatollo {
namespace {

using namespace std::chrono_literals;

constexpr auto kEnough = 60s;

// The rows of `cells` as text, trailing blanks dropped (a picture's cell
// is a blank).
std::vector<std::string> TextRows(const std::vector<TerminalCell>& cells, int columns) {
  std::vector<std::string> rows;
  if (columns <= 0) return rows;
  for (std::size_t at = 0; at + static_cast<std::size_t>(columns) <= cells.size();
       at += static_cast<std::size_t>(columns)) {
    std::string row;
    for (int column = 0; column < columns; ++column) {
      const TerminalCell& cell = cells[at + static_cast<std::size_t>(column)];
      row += cell.length == 0 ? std::string(" ") : std::string(cell.text.data(), cell.length);
    }
    rows.push_back(row.substr(0, row.find_last_not_of(' ') + 1));
  }
  return rows;
}

class KittyTerminal : public test::XTerminalTest {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(test::kKitty)) GTEST_SKIP() << "needs " << test::kKitty;
    XTerminalTest::SetUp();
  }

  std::string Socket() const { return "unix:" + (dir_ / "kitty.socket").string(); }

  // The screen's text as kitty holds it, trailing blanks dropped.
  std::vector<std::string> ScreenText() { return test::KittyScreenText(Socket()); }

  void TypeKey(const std::string& key) { test::KittySendText(Socket(), key); }

  // Waits until kitty shows `expected`; the last difference on failure.
  ::testing::AssertionResult Shows(std::vector<std::string> expected) {
    while (!expected.empty() && expected.back().empty()) expected.pop_back();
    std::vector<std::string> shown;
    const auto deadline = std::chrono::steady_clock::now() + kEnough;
    while (std::chrono::steady_clock::now() < deadline) {
      shown = ScreenText();
      if (shown == expected) return ::testing::AssertionSuccess();
      std::this_thread::sleep_for(100ms);
    }
    return ::testing::AssertionFailure() << "kitty shows\n"
                                         << test::JoinedLines(shown) << "instead of\n"
                                         << test::JoinedLines(expected);
  }

  // The text of the screen a headless run from the intro with `keys` ends on.
  std::vector<std::string> Expected(const std::string& keys) {
    test::ScreenRig rig(keys);
    rig.RunProgramFrom(Screen::IntroSequence);
    const TerminalSize size = ReportedSize();
    return TextRows(test::ExpectedCells(rig.display(), size, PictureProtocol::Kitty), size.columns);
  }
};

TEST_F(KittyTerminal, EveryScreenShowsOnlyItsOwnText) {
  ASSERT_NO_FATAL_FAILURE(StartGame(test::kKitty, test::KittyArgs(Socket())));
  // The intro's words gone from the menu, the menu's from the help page,
  // the help page's from the menu again.
  ASSERT_TRUE(Shows(Expected(""))) << GameErrors();
  ASSERT_GT(ReportedSize().cellWidthPx, 0) << "kitty said no pixel size: no picture protocol";
  TypeKey("2");
  ASSERT_TRUE(Shows(Expected("2")));
  TypeKey("x");
  ASSERT_TRUE(Shows(Expected("2 x")));
  // The challenge: no word of the menu left on it.
  TypeKey("1");
  std::vector<std::string> shown;
  const auto deadline = std::chrono::steady_clock::now() + kEnough;
  bool labels = false;
  while (!labels && std::chrono::steady_clock::now() < deadline) {
    shown = ScreenText();
    const std::string text = test::JoinedLines(shown);
    labels = text.find("B  R  G") != std::string::npos;
    if (!labels) std::this_thread::sleep_for(100ms);
  }
  ASSERT_TRUE(labels) << test::JoinedLines(shown);
  for (const char* word : {"M a i n", "B e g i n", "H e l p", "c h o i c e"}) {
    EXPECT_EQ(test::JoinedLines(shown).find(word), std::string::npos) << word << " left over:\n"
                                                                      << test::JoinedLines(shown);
  }
}

TEST(KittyBytes, AWholeGameSendsItsPicturesWithinTwoMegabytes) {
  // 80 x 30 cells of 9 x 18 pixels, answering as a terminal without sixels:
  // TERM names kitty.
  test::PtyGame game({30, 80, 720, 540}, {"--count-us", "1"}, {"TERM=xterm-kitty"}, "\x1b[?62;22c");
  ASSERT_TRUE(game.started());
  ASSERT_TRUE(game.ReadUntil("B e g i n", kEnough));
  // The help page and back, a challenge with a step of each level, its
  // verdict, back to the menu, and out through the credits and the appeal.
  for (const char* key : {"2", "x", "1", "2", "w", "1", "q", "3", "e", "\r", " ", "3"}) {
    ASSERT_TRUE(game.ReadUntilQuiet(300ms, kEnough)) << "before " << key;
    game.Type(key);
  }
  ASSERT_TRUE(game.ReadUntil("D'", kEnough)) << "the appeal never came";
  ASSERT_TRUE(game.ReadUntilQuiet(300ms, kEnough));
  game.Type("x");
  EXPECT_EQ(game.End(0, 10s), 0);
  EXPECT_LT(game.bytesRead(), 2u * 1024u * 1024u);
  RecordProperty("wholeGameBytes", static_cast<int>(game.bytesRead()));
}

}  // namespace
}  // namespace prismatollo
