// The terminal's key decoding: what the game gets for the bytes of xterm,
// the Linux console and tmux, the same key strings as the window host's.
#include "host/terminal/terminal_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/time_units.h"
#include "support/table_cases.h"

namespace prismatollo {
namespace {

using test::operator<<;  // a table case prints as its name

using namespace std::string_view_literals;

// Every key the bytes make once the ESC wait is over, as PollKey would
// give them; "^C" for Ctrl+C.
std::vector<std::string> Decode(std::string_view bytes, bool escapeWaitOver = true) {
  TerminalKeyDecoder decoder;
  decoder.Feed(bytes);
  std::vector<std::string> keys;
  TerminalKey key;
  while (decoder.Next(key, escapeWaitOver)) {
    keys.push_back(key.kind == TerminalKey::Kind::Interrupt ? "^C" : std::string(key.key.view()));
  }
  return keys;
}

struct KeyCase {
  const char* name;
  std::string_view bytes;
  std::vector<std::string> expected;
};

class TerminalKeyTest : public testing::TestWithParam<KeyCase> {};

TEST_P(TerminalKeyTest, GivesThePcKeyStrings) {
  const KeyCase& c = GetParam();
  EXPECT_EQ(Decode(c.bytes), c.expected);
}

const std::string kUp("\0\x48", 2), kDown("\0\x50", 2), kLeft("\0\x4b", 2), kRight("\0\x4d", 2);
const std::string kHome("\0\x47", 2), kEnd("\0\x4f", 2), kPgUp("\0\x49", 2), kPgDn("\0\x51", 2);
const std::string kIns("\0\x52", 2), kDel("\0\x53", 2);
const std::string kF1("\0\x3b", 2), kF4("\0\x3e", 2), kF5("\0\x3f", 2), kF10("\0\x44", 2);
const std::string kF11("\0\x85", 2), kF12("\0\x86", 2);

INSTANTIATE_TEST_SUITE_P(
    Keys, TerminalKeyTest,
    testing::Values(
        KeyCase{"Printable", "1qQ~ ", {"1", "q", "Q", "~", " "}}, KeyCase{"Enter", "\r", {"\r"}},
        KeyCase{"BackspaceAsDel", "\x7f", {"\b"}}, KeyCase{"BackspaceAsCtrlH", "\b", {"\b"}},
        KeyCase{"Tab", "\t", {"\t"}}, KeyCase{"ShiftTab", "\x1b[Z", {"\t"}},
        KeyCase{"CtrlLetters", "\x01\x1a", {"\x01", "\x1a"}},
        KeyCase{"CtrlC",
                "a\x03"
                "b",
                {"a", "^C", "b"}},
        KeyCase{"LoneEscape", "\x1b", {"\x1b"}},
        KeyCase{"EscapeEscape", "\x1b\x1b", {"\x1b", "\x1b"}},
        KeyCase{"AltLetterIsTheLetter", "\x1bx", {"x"}},
        KeyCase{"XtermArrows", "\x1b[A\x1b[B\x1b[D\x1b[C", {kUp, kDown, kLeft, kRight}},
        KeyCase{"ApplicationArrows", "\x1bOA\x1bOB\x1bOD\x1bOC", {kUp, kDown, kLeft, kRight}},
        KeyCase{"ModifiedArrow", "\x1b[1;5A", {kUp}},
        KeyCase{"XtermHomeEnd", "\x1b[H\x1b[F\x1bOH\x1bOF", {kHome, kEnd, kHome, kEnd}},
        KeyCase{"TildeHomeEnd", "\x1b[1~\x1b[4~\x1b[7~\x1b[8~", {kHome, kEnd, kHome, kEnd}},
        KeyCase{"InsDelPages", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~", {kIns, kDel, kPgUp, kPgDn}},
        KeyCase{"XtermF1ToF4", "\x1bOP\x1bOS", {kF1, kF4}},
        KeyCase{"ModifiedF1", "\x1b[1;2P", {kF1}},
        KeyCase{"VtF1F5F10", "\x1b[11~\x1b[15~\x1b[21~", {kF1, kF5, kF10}},
        KeyCase{"F11F12", "\x1b[23~\x1b[24~", {kF11, kF12}},
        KeyCase{"LinuxConsoleF1F5", "\x1b[[A\x1b[[E", {kF1, kF5}},
        KeyCase{"KeypadEnter", "\x1bOM", {"\r"}},
        KeyCase{"UnknownSequencesAreDropped",
                "\x1b[200~\x1b[?1;2c\x1b[99x"
                "a",
                {"a"}},
        KeyCase{"OtherCharactersAreDropped", "\xc3\xa9z\x1c\x00"sv, {"z"}}),
    test::CaseName());

TEST(TerminalKeys, AnEscapeAtTheEndWaitsForTheRestOfItsSequence) {
  for (const std::string_view start : {"\x1b"sv, "\x1b["sv, "\x1bO"sv, "\x1b[1;"sv, "\x1b[["sv}) {
    SCOPED_TRACE(std::string(start.substr(1)));
    EXPECT_TRUE(Decode(start, /*escapeWaitOver=*/false).empty());
  }
  // The rest arriving in a later read makes one key.
  TerminalKeyDecoder decoder;
  decoder.Feed("\x1b[");
  TerminalKey key;
  EXPECT_FALSE(decoder.Next(key, false));
  EXPECT_TRUE(decoder.escapeWaiting());
  decoder.Feed("5~");
  ASSERT_TRUE(decoder.Next(key, false));
  EXPECT_EQ(std::string(key.key.view()), kPgUp);
  EXPECT_FALSE(decoder.escapeWaiting());
}

TEST(TerminalKeys, WhenTheWaitIsOverAnUnfinishedSequenceIsEscapeAndItsBytes) {
  EXPECT_EQ(Decode("\x1b[", true), (std::vector<std::string>{"\x1b", "["}));
  EXPECT_EQ(Decode("\x1bO", true), (std::vector<std::string>{"\x1b", "O"}));
}

// Every ESC waits from its own arrival: a sequence split across reads,
// each part within the wait after its own ESC, decodes as a whole one.
TEST(TerminalKeyTiming, ASplitSequenceDecodesAsAWholeOne) {
  TerminalKeyDecoder decoder;
  std::vector<std::string> keys;
  TerminalKey key;
  auto take = [&](std::int64_t nowUs) {
    while (decoder.NextAt(key, nowUs)) keys.emplace_back(key.key.view());
  };
  decoder.Feed("\x1b[", 0);
  take(0);
  decoder.Feed("A\x1b", 40'000);
  take(40'000);
  EXPECT_EQ(decoder.EscapeDeadlineUs(), 40'000 + kEscapeWaitUs);
  decoder.Feed("[1~", 70'000);  // 70 ms after the first ESC, 30 after its own
  take(70'000);
  EXPECT_EQ(keys, (std::vector<std::string>{kUp, kHome}));
  EXPECT_EQ(decoder.EscapeDeadlineUs(), kNoTime);
}

TEST(TerminalKeyTiming, AnEscWithNothingAfterItIsTheEscKeyOnceItsWaitIsOver) {
  TerminalKeyDecoder decoder;
  TerminalKey key;
  decoder.Feed("\x1b", 1000);
  EXPECT_FALSE(decoder.NextAt(key, 1000 + kEscapeWaitUs - 1));
  ASSERT_TRUE(decoder.NextAt(key, 1000 + kEscapeWaitUs));
  EXPECT_EQ(key.key, "\x1b");
}

// Mouse reports of every encoding a terminal still reporting the mouse
// sends: no key, and what follows them reads as usual.
TEST(TerminalKeyMouse, MouseReportsAreNoKeys) {
  EXPECT_EQ(Decode("\x1b[M 1(\x1b[M#1(2"), (std::vector<std::string>{"2"}));  // X10, "(1" inside
  EXPECT_EQ(Decode("\x1b[<0;12;10M\x1b[<0;12;10m\x1b[<64;3;4M2"), (std::vector<std::string>{"2"}));
  EXPECT_EQ(Decode("\x1b[32;12;10M2"), (std::vector<std::string>{"2"}));  // urxvt
  TerminalKeyDecoder decoder;  // a report not yet whole waits for its last byte
  TerminalKey key;
  decoder.Feed("\x1b[M 1", 0);
  EXPECT_FALSE(decoder.NextAt(key, 0));
  decoder.Feed("(2", 1);
  ASSERT_TRUE(decoder.NextAt(key, 1));
  EXPECT_EQ(key.key, "2");
}

}  // namespace
}  // namespace prismatollo
