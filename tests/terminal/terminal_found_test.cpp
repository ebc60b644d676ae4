// Terminals as they are found, over a pseudo-terminal the test answers
// for: a locale that is not UTF-8 gets ASCII with DEC line drawing and not
// one byte beyond ASCII on any screen; a 256-colour terminal that says it
// has 24-bit colour when asked (as over SSH, where COLORTERM is not passed
// on) gets 24-bit colour, one that does not say keeps 256 colours.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "terminal/pty_game.h"

namespace prismatollo {
namespace {

using namespace std::chrono_literals;

constexpr auto kEnough = 60s;
constexpr winsize kSize{30, 80, 0, 0};
constexpr const char* kAttributes = "\x1b[?62;22c";

TEST(TerminalLocale, ACLocaleGetsDecLineDrawingAndNoByteBeyondAscii) {
  for (const char* locale : {"LC_ALL=C", "LC_ALL=POSIX"}) {
    SCOPED_TRACE(locale);
    test::PtyGame game(kSize, {"--count-us", "1"}, {locale}, kAttributes);
    ASSERT_TRUE(game.started());
    ASSERT_TRUE(game.ReadUntil("B e g i n", kEnough));
    // The help page, the menu, a challenge and its verdict, the menu, and
    // the credits and the appeal.
    for (const char* key : {"2", "x", "1", "\r", " ", "3"}) {
      ASSERT_TRUE(game.ReadUntilQuiet(300ms, kEnough)) << "before " << key;
      game.Type(key);
    }
    ASSERT_TRUE(game.ReadUntil("D'", kEnough)) << "the appeal never came";
    ASSERT_TRUE(game.ReadUntilQuiet(300ms, kEnough));
    game.Type("x");
    EXPECT_EQ(game.End(0, 10s), 0);
    const std::string& out = game.output();
    const auto beyond = std::find_if(out.begin(), out.end(),
                                     [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    EXPECT_EQ(beyond, out.end())
        << "a byte beyond ASCII: "
        << testing::PrintToString(out.substr(
               static_cast<std::size_t>(std::max<long>(0, beyond - out.begin() - 40)), 60));
    // The DEC graphics set as G1, its lines shifted in and out, and G1
    // given back as ASCII at the end.
    EXPECT_NE(out.find("\x1b)0"), std::string::npos);
    EXPECT_NE(out.find("\x0eq\x0f"), std::string::npos) << "no horizontal line";
    const std::size_t lone = [&out] {
      for (std::size_t at = out.find('\x0f'); at != std::string::npos;
           at = out.find('\x0f', at + 1)) {
        if (at < 2 || out[at - 2] != '\x0e') return at;
      }
      return std::string::npos;
    }();
    EXPECT_EQ(lone, std::string::npos)
        << "a shift back with no shift before it: "
        << testing::PrintToString(out.substr(lone < 40 ? 0 : lone - 40, 60));
    EXPECT_NE(out.rfind("\x1b)B"), std::string::npos);
  }
}

TEST(TerminalLocale, AUtf8LocaleGetsUnicodeLines) {
  test::PtyGame game(kSize, {"--count-us", "1"}, {"LC_ALL=C.UTF-8"}, kAttributes);
  ASSERT_TRUE(game.started());
  ASSERT_TRUE(game.ReadUntil("B e g i n", kEnough));
  EXPECT_NE(game.output().find("\u2500"), std::string::npos);
  EXPECT_EQ(game.output().find("\x1b)0"), std::string::npos);
}

TEST(TerminalColours, TwentyFourBitColourWhenTheTerminalSaysSo) {
  const struct {
    const char* name;
    std::string answer;  // what the terminal says before its attributes
    const char* sgr;     // the colours the menu comes in
  } cases[] = {
      {"DECRQSS with colons", "\x1bP1$r0;48:2::1:2:3m\x1b\\", "48;2;"},
      {"DECRQSS with semicolons", "\x1bP1$r48;2;1;2;3m\x1b\\", "48;2;"},
      {"XTGETTCAP RGB", "\x1bP1+r524742=382F382F38\x1b\\", "48;2;"},
      {"the background not kept", "\x1bP1$r0;48;5;16m\x1b\\", "48;5;"},
      {"no answer", "", "48;5;"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::PtyGame game(kSize, {"--count-us", "1"}, {"COLORTERM=", "TERM=xterm-256color"},
                       c.answer + kAttributes);
    ASSERT_TRUE(game.started());
    ASSERT_TRUE(game.ReadUntil("B e g i n", kEnough));
    // The question's own 24-bit background comes before the picture.
    const std::string& out = game.output();
    const std::size_t picture = out.find("\x1b[2J", out.find("\x1b[c"));
    ASSERT_NE(picture, std::string::npos);
    EXPECT_NE(out.find(c.sgr, picture), std::string::npos) << c.sgr;
    // The answer is no key: the menu stands.
    EXPECT_TRUE(game.ReadUntilQuiet(300ms, kEnough));
    EXPECT_EQ(game.output().find("H e l p   ", picture + 1), game.output().find("H e l p   "));
    game.End(SIGTERM, 10s);
  }
}

}  // namespace
}  // namespace prismatollo
