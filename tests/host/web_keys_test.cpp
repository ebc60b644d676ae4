// The page's key translation: what the game gets for each browser key
// press, by the DOM's key names, and whether the browser's own action for
// it is suppressed.
#include "host/web/web_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "support/table_cases.h"

namespace prismatollo {
namespace {

using test::operator<<;  // a table case prints as its name

using namespace std::string_view_literals;

struct DomKeyCase {
  const char* name;
  std::string_view domKey;
  WebKeyModifiers modifiers;
  std::string_view expected;  // what PollKey would give; empty for nothing
  bool suppressed;
};

class DomKeyTest : public testing::TestWithParam<DomKeyCase> {};

TEST_P(DomKeyTest, GivesThePcKeyString) {
  const DomKeyCase& c = GetParam();
  const WebKey key = TranslateDomKey(c.domKey, c.modifiers);
  EXPECT_EQ(std::string(key.key.view()), std::string(c.expected));
  EXPECT_EQ(key.suppress, c.suppressed);
}

constexpr WebKeyModifiers kNone{};
constexpr WebKeyModifiers kCtrl{true, false, false};
constexpr WebKeyModifiers kAlt{false, true, false};
constexpr WebKeyModifiers kAltGr{true, true, false};
constexpr WebKeyModifiers kMeta{false, false, true};

const DomKeyCase kDomKeyCases[] = {
    DomKeyCase{"Enter", "Enter", kNone, "\r"sv, true},
    DomKeyCase{"Escape", "Escape", kNone, "\x1b"sv, true},
    DomKeyCase{"Backspace", "Backspace", kNone, "\b"sv, true},
    DomKeyCase{"Space", " ", kNone, " "sv, true},
    DomKeyCase{"Digit", "1", kNone, "1"sv, true},
    DomKeyCase{"LowerLetter", "q", kNone, "q"sv, true},
    DomKeyCase{"UpperLetter", "Q", kNone, "Q"sv, true},
    DomKeyCase{"Tilde", "~", kNone, "~"sv, true},
    DomKeyCase{"AltGrCharacter", "@", kAltGr, "@"sv, true},
    DomKeyCase{"Up", "ArrowUp", kNone, "\0\x48"sv, true},
    DomKeyCase{"Down", "ArrowDown", kNone, "\0\x50"sv, true},
    DomKeyCase{"Left", "ArrowLeft", kNone, "\0\x4b"sv, true},
    DomKeyCase{"Right", "ArrowRight", kNone, "\0\x4d"sv, true},
    DomKeyCase{"Home", "Home", kNone, "\0\x47"sv, true},
    DomKeyCase{"End", "End", kNone, "\0\x4f"sv, true},
    DomKeyCase{"PageUp", "PageUp", kNone, "\0\x49"sv, true},
    DomKeyCase{"PageDown", "PageDown", kNone, "\0\x51"sv, true},
    DomKeyCase{"Insert", "Insert", kNone, "\0\x52"sv, true},
    DomKeyCase{"Delete", "Delete", kNone, "\0\x53"sv, true},
    DomKeyCase{"F1", "F1", kNone, "\0\x3b"sv, true},
    DomKeyCase{"F5", "F5", kNone, "\0\x3f"sv, true},
    DomKeyCase{"F10", "F10", kNone, "\0\x44"sv, true},
    // Ctrl+letter types its code but the browser keeps its shortcut.
    DomKeyCase{"CtrlA", "a", kCtrl, "\x01"sv, false},
    DomKeyCase{"CtrlShiftC", "C", kCtrl, "\x03"sv, false},
    DomKeyCase{"CtrlEnter", "Enter", kCtrl, "\r"sv, false},
    DomKeyCase{"CtrlDigit", "1", kCtrl, ""sv, false},
    // The browser's alone: Alt, Meta, Tab, F11, F12, keys the PC lacks.
    DomKeyCase{"Tab", "Tab", kNone, ""sv, false},
    DomKeyCase{"F11", "F11", kNone, ""sv, false},
    DomKeyCase{"F12", "F12", kNone, ""sv, false},
    DomKeyCase{"AltLeft", "ArrowLeft", kAlt, ""sv, false},
    DomKeyCase{"AltLetter", "d", kAlt, ""sv, false},
    DomKeyCase{"MetaLetter", "r", kMeta, ""sv, false},
    DomKeyCase{"Shift", "Shift", kNone, ""sv, false},
    DomKeyCase{"F13", "F13", kNone, ""sv, false},
    DomKeyCase{"F0", "F0", kNone, ""sv, false},
    DomKeyCase{"F01", "F01", kNone, ""sv, false},
    DomKeyCase{"Unidentified", "Unidentified", kNone, ""sv, false},
    DomKeyCase{"NonAscii", "\xc3\xa9", kNone, ""sv, false},
    DomKeyCase{"Dead", "Dead", kNone, ""sv, false},
};

INSTANTIATE_TEST_SUITE_P(Keys, DomKeyTest, testing::ValuesIn(kDomKeyCases), test::CaseName());

}  // namespace
}  // namespace prismatollo
