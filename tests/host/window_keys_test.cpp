// The window's key translation: what the game gets for each SDL key press
// and for each byte of typed text.
#ifdef PRISMATOLLO_HAS_WINDOW

#include "host/window/window_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "support/table_cases.h"

namespace prismatollo {
namespace {

using test::operator<<;  // a table case prints as its name

using namespace std::string_view_literals;

// One key press and the string it must give. `expected` is a string_view because the strings of
// the arrow and function keys begin with a NUL byte and a C string would end there.
struct KeyDownCase {
  const char* name;
  SDL_Keycode key;
  // KMOD_ flags, or'ed together when several modifiers are held or locked at once.
  std::uint16_t modifiers;
  std::string_view expected;  // what PollKey would give; empty for nothing
};

class KeyDownTest : public testing::TestWithParam<KeyDownCase> {};

// Both sides become std::string, so the comparison covers the full length, a leading NUL included,
// and an empty result means that the press gives no key.
TEST_P(KeyDownTest, GivesThePcKeyString) {
  const KeyDownCase& c = GetParam();
  EXPECT_EQ(std::string(TranslateKeyDown(c.key, c.modifiers).view()), std::string(c.expected));
}

// The `sv` suffix is essential: "\0\x48"sv is two bytes long, while the plain literal would turn
// into an empty view and the row would ask for no key. Ctrl with a letter keeps the low five bits,
// so 'z', 0x7A, gives 0x1A, but Alt held as well gives nothing, which also covers AltGr arriving
// as right Alt plus left Ctrl. Printable keys expect nothing here since they come as typed text
// and would otherwise be entered twice; keypad 8 is such a key with Num Lock on and the Up arrow
// with it off.
INSTANTIATE_TEST_SUITE_P(
    Keys, KeyDownTest,
    testing::Values(KeyDownCase{"Enter", SDLK_RETURN, KMOD_NONE, "\r"sv},
                    KeyDownCase{"ShiftEnter", SDLK_RETURN, KMOD_LSHIFT, "\r"sv},
                    KeyDownCase{"KeypadEnter", SDLK_KP_ENTER, KMOD_NUM, "\r"sv},
                    KeyDownCase{"Escape", SDLK_ESCAPE, KMOD_NONE, "\x1b"sv},
                    KeyDownCase{"Backspace", SDLK_BACKSPACE, KMOD_NONE, "\b"sv},
                    KeyDownCase{"Tab", SDLK_TAB, KMOD_NONE, "\t"sv},
                    KeyDownCase{"CtrlA", SDLK_a, KMOD_LCTRL, "\x01"sv},
                    KeyDownCase{"CtrlShiftC", SDLK_c, KMOD_RCTRL | KMOD_LSHIFT, "\x03"sv},
                    KeyDownCase{"CtrlZ", SDLK_z, KMOD_LCTRL, "\x1a"sv},
                    KeyDownCase{"CtrlAltA", SDLK_a, KMOD_LCTRL | KMOD_LALT, ""sv},
                    KeyDownCase{"Up", SDLK_UP, KMOD_NONE, "\0\x48"sv},
                    KeyDownCase{"Down", SDLK_DOWN, KMOD_NONE, "\0\x50"sv},
                    KeyDownCase{"Left", SDLK_LEFT, KMOD_NONE, "\0\x4b"sv},
                    KeyDownCase{"Right", SDLK_RIGHT, KMOD_LSHIFT, "\0\x4d"sv},
                    KeyDownCase{"Home", SDLK_HOME, KMOD_NONE, "\0\x47"sv},
                    KeyDownCase{"End", SDLK_END, KMOD_NONE, "\0\x4f"sv},
                    KeyDownCase{"PageUp", SDLK_PAGEUP, KMOD_NONE, "\0\x49"sv},
                    KeyDownCase{"PageDown", SDLK_PAGEDOWN, KMOD_NONE, "\0\x51"sv},
                    KeyDownCase{"Insert", SDLK_INSERT, KMOD_NONE, "\0\x52"sv},
                    KeyDownCase{"Delete", SDLK_DELETE, KMOD_NONE, "\0\x53"sv},
                    KeyDownCase{"F1", SDLK_F1, KMOD_NONE, "\0\x3b"sv},
                    KeyDownCase{"F5", SDLK_F5, KMOD_NONE, "\0\x3f"sv},
                    KeyDownCase{"F10", SDLK_F10, KMOD_NONE, "\0\x44"sv},
                    KeyDownCase{"F11", SDLK_F11, KMOD_NONE, "\0\x85"sv},
                    KeyDownCase{"F12", SDLK_F12, KMOD_NONE, "\0\x86"sv},
                    KeyDownCase{"KeypadUpWithoutNumLock", SDLK_KP_8, KMOD_NONE, "\0\x48"sv},
                    KeyDownCase{"KeypadHomeWithoutNumLock", SDLK_KP_7, KMOD_NONE, "\0\x47"sv},
                    KeyDownCase{"KeypadDelWithoutNumLock", SDLK_KP_PERIOD, KMOD_NONE, "\0\x53"sv},
                    KeyDownCase{"KeypadDigitWithNumLock", SDLK_KP_8, KMOD_NUM, ""sv},
                    KeyDownCase{"LetterComesAsText", SDLK_q, KMOD_NONE, ""sv},
                    KeyDownCase{"ShiftedLetterComesAsText", SDLK_q, KMOD_LSHIFT, ""sv},
                    KeyDownCase{"DigitComesAsText", SDLK_1, KMOD_NONE, ""sv},
                    KeyDownCase{"SpaceComesAsText", SDLK_SPACE, KMOD_NONE, ""sv},
                    KeyDownCase{"ShiftAlone", SDLK_LSHIFT, KMOD_LSHIFT, ""sv},
                    KeyDownCase{"CtrlAlone", SDLK_RCTRL, KMOD_RCTRL, ""sv},
                    KeyDownCase{"AltAlone", SDLK_LALT, KMOD_LALT, ""sv},
                    KeyDownCase{"CapsLock", SDLK_CAPSLOCK, KMOD_NONE, ""sv},
                    KeyDownCase{"AltGrLetter", SDLK_q, KMOD_RALT | KMOD_LCTRL, ""sv}),
    test::CaseName());

// Num Lock set beside Alt must not spoil the match, so the modifiers have to be tested by bit and
// not compared as a whole. Enter without Alt stays a key for the game, as in the table above.
TEST(FullscreenToggle, IsAltWithEitherEnter) {
  EXPECT_TRUE(IsFullscreenToggle(SDLK_RETURN, KMOD_LALT));
  EXPECT_TRUE(IsFullscreenToggle(SDLK_RETURN, KMOD_RALT));
  EXPECT_TRUE(IsFullscreenToggle(SDLK_KP_ENTER, KMOD_LALT | KMOD_NUM));
  EXPECT_FALSE(IsFullscreenToggle(SDLK_RETURN, KMOD_NONE));
  EXPECT_FALSE(IsFullscreenToggle(SDLK_RETURN, KMOD_LCTRL));
  EXPECT_FALSE(IsFullscreenToggle(SDLK_a, KMOD_LALT));
}

TEST(TextInput, EveryPrintableAsciiByteIsItsOwnKeyAndNothingElseIsAKey) {
  // The counter is an int because a char could not reach 256 and the loop would not end. Where
  // char is signed, 128 to 255 arrive as negative values and must still give no key.
  for (int value = 0; value < 256; ++value) {
    const char byte = static_cast<char>(value);
    const KeyString key = TranslateTextByte(byte);
    if (value >= 32 && value <= 126) {
      // An ASSERT, since the next line reads the first character and an empty key has none.
      ASSERT_EQ(key.size(), 1u) << value;
      EXPECT_EQ(key.view()[0], byte) << value;
    } else {
      EXPECT_TRUE(key.empty()) << value;
    }
  }
}

TEST(TextInput, ANonAsciiCharacterGivesNoKeyAndLeavesItsNeighbours) {
  // A hex escape takes in as many hex digits as follow it, so the letter after \xA9 must not be
  // one of A to F; Q ends the escape.
  const std::string_view typed = "a\xC3\xA9Q";  // "a", e acute in UTF-8, "Q"
  std::string keys;
  // Four bytes go in one at a time. 0xC3 and 0xA9 each give an empty key, which appends nothing,
  // so two characters come out.
  for (const char byte : typed) keys += std::string(TranslateTextByte(byte).view());
  EXPECT_EQ(keys, "aQ");
}

}  // namespace
}  // namespace prismatollo

#endif  // PRISMATOLLO_HAS_WINDOW
