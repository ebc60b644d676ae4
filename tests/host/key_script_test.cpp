/*
 * Checks the text form of key scripts: how ParseKeyScript turns items into keys, waits and shots,
 * what it refuses, and how KeyItem and FormatClock write text that reads back the same. Items are
 * separated by white space and kept in order. The settings clock: and count-us: are not items of
 * the script but go, with a list of the shots, into a ScriptSettings the caller may pass. A bad
 * item throws KeyScriptError, which quotes it in printable form and knows its line and its number
 * in the script.
 */
#include "host/common/key_script.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace prismatollo {
namespace {

struct KeyCase {
  std::string item;
  KeyString key;
};

KeyString Char(char c) {
  return KeyString::Character(c);
}
KeyString Scan(std::uint8_t code) {
  return KeyString::Extended(code);
}

// Letters keep their case, and a lone + is a key because no digits follow it. F1 to F10 have scan
// codes in a row from 0x3B to 0x44, but F11 and F12 are 0x85 and 0x86, so they cannot be reckoned
// from F1.
TEST(KeyScript, EachKeyItemTypesItsKey) {
  const std::vector<KeyCase> cases = {
      {"1", Char('1')},     {"q", Char('q')},     {"Q", Char('Q')},     {"+", Char('+')},
      {"!", Char('!')},     {"~", Char('~')},     {":", Char(':')},     {"ENTER", Char(13)},
      {"ESC", Char(27)},    {"SPACE", Char(' ')}, {"TAB", Char(9)},     {"BACKSPACE", Char(8)},
      {"UP", Scan(0x48)},   {"DOWN", Scan(0x50)}, {"LEFT", Scan(0x4B)}, {"RIGHT", Scan(0x4D)},
      {"HOME", Scan(0x47)}, {"END", Scan(0x4F)},  {"PGUP", Scan(0x49)}, {"PGDN", Scan(0x51)},
      {"INS", Scan(0x52)},  {"DEL", Scan(0x53)},  {"F1", Scan(0x3B)},   {"F2", Scan(0x3C)},
      {"F5", Scan(0x3F)},   {"F9", Scan(0x43)},   {"F10", Scan(0x44)},  {"F11", Scan(0x85)},
      {"F12", Scan(0x86)},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.item);
    const KeyScript script = ParseKeyScript(c.item);
    ASSERT_EQ(script.size(), 1u);
    EXPECT_EQ(script[0].kind, ScriptItem::Kind::Key);
    EXPECT_EQ(script[0].key, c.key);
    // A single key item's key alone, as the page's on-screen keys name theirs.
    EXPECT_EQ(KeyNamed(c.item), std::optional<KeyString>(c.key));
  }
}

// KeyNamed answers with nullopt instead of throwing, both for text that is no item and for items
// that are not keys, such as waits, shots and settings. A raw blank or control byte does not name
// its key either.
TEST(KeyScript, KeyNamedNamesOnlyKeys) {
  EXPECT_EQ(KeyNamed("CTRL+C"), std::optional<KeyString>(Char(3)));
  for (const char* item : {"", "+100", "shot:a.png", "enter", "F13", "CTRL+1", "12", " ",
                           "clock:12:00:00.00", "\x01", "\x7f"}) {
    SCOPED_TRACE(item);
    EXPECT_EQ(KeyNamed(item), std::nullopt);
  }
}

TEST(KeyScript, ExtendedKeysAreCodeZeroThenTheScanCode) {
  const KeyScript script = ParseKeyScript("UP");
  ASSERT_EQ(script.size(), 1u);
  // The length is given because the text begins with a zero byte, at which a view made from the
  // bare literal would end.
  EXPECT_EQ(script[0].key.view(), std::string_view("\0\x48", 2));
}

// Milliseconds become microseconds, so +500 gives 500000. Leading zeros do not change the value,
// and 86400000, a whole day, is the longest wait accepted.
TEST(KeyScript, WaitsAreMillisecondsOfVirtualTime) {
  const std::vector<std::pair<std::string, std::int64_t>> cases = {
      {"+0", 0}, {"+1", 1000}, {"+500", 500000}, {"+007", 7000}, {"+86400000", 86400000000LL}};
  for (const auto& [item, wait_us] : cases) {
    SCOPED_TRACE(item);
    const KeyScript script = ParseKeyScript(item);
    ASSERT_EQ(script.size(), 1u);
    EXPECT_EQ(script[0].kind, ScriptItem::Kind::Wait);
    EXPECT_EQ(script[0].waitUs, wait_us);
  }
}

// What follows the first colon is the name as it stands, so it may hold slashes, more colons or
// even shot: again.
TEST(KeyScript, ShotsNameTheirFile) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"shot:menu.png", "menu.png"},
      {"shot:/tmp/a b", "/tmp/a"},  // a blank ends the item
      {"shot:dir/x:y.png", "dir/x:y.png"},
      {"shot:shot:", "shot:"}};
  for (const auto& [text, file] : cases) {
    SCOPED_TRACE(text);
    const KeyScript script = ParseKeyScript(text);
    // At least one and not exactly one, because the b after the blank in the second case is a key
    // item of its own.
    ASSERT_GE(script.size(), 1u);
    EXPECT_EQ(script[0].kind, ScriptItem::Kind::Shot);
    EXPECT_EQ(script[0].file, file);
  }
}

TEST(KeyScript, AnyWhiteSpaceSeparatesItemsInOrder) {
  const KeyScript script = ParseKeyScript("  1\t+250\n\nENTER\r\n shot:v.png  x ");
  ASSERT_EQ(script.size(), 5u);
  EXPECT_EQ(script[0].key, Char('1'));
  EXPECT_EQ(script[1].waitUs, 250000);
  EXPECT_EQ(script[2].key, Char(13));
  EXPECT_EQ(script[3].file, "v.png");
  EXPECT_EQ(script[4].key, Char('x'));
}

TEST(KeyScript, AnEmptyScriptHasNoItems) {
  EXPECT_TRUE(ParseKeyScript("").empty());
  EXPECT_TRUE(ParseKeyScript(" \t\n ").empty());
}

// Each bad item stands between two good keys, so it has to be found in the middle of a script. A
// double quote is escaped too, as \x22, so that it cannot be mistaken for the quote that ends the
// item.
TEST(KeyScript, BadItemsAreNamedInTheError) {
  struct Case {
    std::string item;
    std::string shown;  // as the message quotes it: bytes a terminal would act on escaped
  };
  using namespace std::string_literals;
  // The s suffix on the literal with a zero byte keeps all three of its characters; a plain
  // literal would end at the zero. The longest number does not fit in 64 bits, so it must be
  // refused and not wrap round to some shorter wait.
  const std::vector<Case> bad = {{"enter", "enter"},
                                 {"Enter", "Enter"},
                                 {"F0", "F0"},
                                 {"F13", "F13"},
                                 {"ENTERX", "ENTERX"},
                                 {"ab", "ab"},
                                 {"+-5", "+-5"},
                                 {"+5ms", "+5ms"},
                                 {"+1.5", "+1.5"},
                                 {"++1", "++1"},
                                 {"shot:", "shot:"},
                                 {"+86400001", "+86400001"},
                                 {"+99999999999999999999", "+99999999999999999999"},
                                 {"\x01", "\\x01"},
                                 {"\x7F", "\\x7F"},
                                 {"\xC3\xA9", "\\xC3\\xA9"},
                                 {"a\0b"s, "a\\x00b"},
                                 {"\x1B[2J", "\\x1B[2J"},
                                 {"say\"hi\"", "say\\x22hi\\x22"}};
  for (const Case& c : bad) {
    SCOPED_TRACE(c.shown);
    try {
      ParseKeyScript("1 " + c.item + " 2");
      ADD_FAILURE() << "accepted " << c.shown;
    } catch (const KeyScriptError& error) {
      const std::string message = error.what();
      EXPECT_NE(message.find("\"" + c.shown + "\""), std::string::npos) << message;
      for (char byte : message) {
        // Where char is signed, bytes from 0x80 up are negative and fail the first half of this
        // check, so they are caught as well.
        EXPECT_TRUE(byte >= ' ' && byte < 0x7F) << "a raw byte " << int(byte) << " in " << message;
      }
    }
  }
}

// An error says where its item stands; comments and blank lines count as
// lines, settings and waits as items.
TEST(KeyScript, ABadItemKnowsItsLineAndItsPlace) {
  struct Case {
    std::string text;
    // Line and item both count from 1, and items count through the whole script, not afresh on
    // each line.
    ScriptPlace place;
  };
  // In the second case 1, 2, +5 and the clock setting are items 1 to 4, which makes x7 the fifth,
  // while the words of the comment are not counted. In the last case each \r\n ends one line, not
  // two.
  for (const Case& c :
       std::vector<Case>{{"bogus", {1, 1}},
                         {"1 2\n\n# a comment bogus\n+5 clock:00:00:00.00 x7", {4, 5}},
                         {"\n\n\n\n\n\n\n\n\n\n\n1 bogus", {12, 2}},
                         {"1\r\n2\r\nshot:", {3, 3}}}) {
    SCOPED_TRACE(c.text);
    try {
      ParseKeyScript(c.text);
      ADD_FAILURE() << "no error";
    } catch (const KeyScriptError& error) {
      EXPECT_EQ(error.place().line, c.place.line);
      EXPECT_EQ(error.place().item, c.place.item);
    }
  }
}

// A file named twice is listed twice, each time with its own place, so a caller can point at the
// repetition. The shot inside the comment is left out.
TEST(KeyScript, TheShotsAreListedWithTheirPlaces) {
  ScriptSettings settings;
  ParseKeyScript("shot:a.png 1\n# shot:no.png\n+5 shot:b.png shot:a.png", &settings);
  ASSERT_EQ(settings.shots.size(), 3u);
  EXPECT_EQ(settings.shots[0].file, "a.png");
  EXPECT_EQ(settings.shots[1].file, "b.png");
  EXPECT_EQ(settings.shots[1].place.line, 3u);
  EXPECT_EQ(settings.shots[1].place.item, 4u);
  EXPECT_EQ(settings.shots[2].place.item, 5u);
}

// Each zero byte is shown as four characters, so the whole item would take 400000. The message
// keeps its beginning and marks the cut with three dots before the closing quote.
TEST(KeyScript, ALongBadItemIsShownCutShort) {
  const std::string item(100000, '\0');
  try {
    ParseKeyScript(item);
    ADD_FAILURE() << "accepted";
  } catch (const KeyScriptError& error) {
    const std::string message = error.what();
    EXPECT_LT(message.size(), 500u);
    EXPECT_NE(message.find("\"\\x00\\x00"), std::string::npos) << message;
    EXPECT_NE(message.find("...\""), std::string::npos) << message;
  }
}

// The code is the letter's place in the alphabet, from 1 for A to 26 for Z. Only one capital
// letter after a capital CTRL+ is accepted.
TEST(KeyScript, ControlLettersAreTheirControlCodes) {
  const KeyScript script = ParseKeyScript("CTRL+A CTRL+C CTRL+H CTRL+Z");
  ASSERT_EQ(script.size(), 4u);
  EXPECT_EQ(script[0].key, Char(1));
  EXPECT_EQ(script[1].key, Char(3));
  EXPECT_EQ(script[2].key, Char(8));  // the same key as BACKSPACE
  EXPECT_EQ(script[3].key, Char(26));
  for (const char* bad : {"CTRL+", "CTRL+a", "CTRL+1", "CTRL+AB", "ctrl+A"}) {
    EXPECT_THROW(ParseKeyScript(bad), KeyScriptError) << bad;
  }
}

// Blanks before the # do not matter, only that nothing else comes before it on its line. A key
// script that types # must therefore put another item ahead of it.
TEST(KeyScript, ALineThatStartsWithAHashIsAComment) {
  const KeyScript script =
      ParseKeyScript("# a recorded session\n  # indented, still a comment 1 2\n1 # 2\n#\nENTER");
  ASSERT_EQ(script.size(), 4u);
  EXPECT_EQ(script[0].key, Char('1'));
  EXPECT_EQ(script[1].key, Char('#'));  // not first on its line: the key
  EXPECT_EQ(script[2].key, Char('2'));
  EXPECT_EQ(script[3].key, Char(13));
  EXPECT_TRUE(ParseKeyScript("#").empty());
}

TEST(KeyScript, ClockAndPauseCountItemsAreSettingsNotItems) {
  ScriptSettings settings;
  const KeyScript script = ParseKeyScript("clock:23:59:59.99 1 count-us:1 +5", &settings);
  ASSERT_EQ(script.size(), 2u);
  EXPECT_EQ(script[0].key, Char('1'));
  EXPECT_EQ(script[1].waitUs, 5000);
  // The last hundredth of a day: 86399 seconds * 100 + 99 = 8639999.
  EXPECT_EQ(settings.clockHundredths, 8639999);
  EXPECT_EQ(settings.countUs, 1);

  ScriptSettings none;
  ParseKeyScript("1 2", &none);
  // Settings that are not in the text stay unset, so the caller can tell a missing clock from one
  // set to midnight.
  EXPECT_FALSE(none.clockHundredths);
  EXPECT_FALSE(none.countUs);
  EXPECT_EQ(ParseKeyScript("clock:00:00:00.00").size(), 0u);  // settings unwanted: dropped

  // The hour must have two digits and stay below 24, and the count must be a whole number from 1
  // to 1000000000.
  for (const char* bad : {"clock:", "clock:24:00:00.00", "clock:1:00:00.00", "count-us:",
                          "count-us:0", "count-us:1000000001", "count-us:-1", "count-us:1.5"}) {
    EXPECT_THROW(ParseKeyScript(bad), KeyScriptError) << bad;
  }
  // A setting given twice is an error even when both values agree.
  EXPECT_THROW(ParseKeyScript("clock:01:00:00.00 clock:01:00:00.00"), KeyScriptError);
}

// Writes each key with KeyItem and parses the result, so the two must agree on the name of every
// key listed here. Codes 28 to 31 are left out, since they are neither letters with CTRL nor keys
// with a name.
TEST(KeyScript, EveryKeyAWindowTypesHasAnItemThatTypesItBack) {
  std::vector<KeyString> keys;
  for (int c = 1; c < 0x7F; ++c) {
    if (c <= 26 || c == 27 || c >= ' ') keys.push_back(Char(static_cast<char>(c)));
  }
  for (std::uint8_t code : {0x47, 0x48, 0x49, 0x4B, 0x4D, 0x4F, 0x50, 0x51, 0x52, 0x53, 0x3B,
                            0x3C, 0x3D, 0x3E, 0x3F, 0x40, 0x41, 0x42, 0x43, 0x44, 0x85, 0x86}) {
    keys.push_back(Scan(code));
  }
  for (const KeyString& key : keys) {
    const std::string item = KeyItem(key);
    SCOPED_TRACE(item);
    ASSERT_FALSE(item.empty());
    // After a wait, as a recording writes it: # first on a line is a comment.
    const KeyScript script = ParseKeyScript("+0 " + item);
    ASSERT_EQ(script.size(), 2u);
    EXPECT_EQ(script[1].key, key);
  }
  // A key with a name of its own is written by that name and other control codes as CTRL and a
  // letter. The blank needs a name because a raw one would only separate items.
  EXPECT_EQ(KeyItem(Char(' ')), "SPACE");
  EXPECT_EQ(KeyItem(Char(13)), "ENTER");
  EXPECT_EQ(KeyItem(Char(3)), "CTRL+C");
  EXPECT_EQ(KeyItem(Char('#')), "#");
  // An empty text tells the caller that no item exists for the key, as for an unknown scan code or
  // a character beyond ASCII.
  EXPECT_EQ(KeyItem(Scan(0x01)), "");
  EXPECT_EQ(KeyItem(Char(static_cast<char>(0xE9))), "");
}

TEST(KeyScript, ClocksAreWrittenAsTheyAreRead) {
  for (const std::int64_t hundredths : {0LL, 1LL, 99LL, 6000LL, 360000LL, 8639999LL}) {
    // Starts at a value no clock can have, so that a ParseClock that left it alone would be
    // noticed even for the time 0.
    std::int64_t back = -1;
    ASSERT_TRUE(ParseClock(FormatClock(hundredths), back)) << FormatClock(hundredths);
    EXPECT_EQ(back, hundredths);
  }
  // The nested products turn hours into minutes, minutes into seconds and seconds into hundredths:
  // 45296 seconds and 78 hundredths make 4529678.
  EXPECT_EQ(FormatClock(((12 * 60 + 34) * 60 + 56) * 100 + 78), "12:34:56.78");
}

// The blank ends the item before any digit is seen, so this is the + key and then the 1 key, not a
// wait of one millisecond.
TEST(KeyScript, ABlankAfterPlusMakesTwoKeys) {
  const KeyScript script = ParseKeyScript("+ 1");
  ASSERT_EQ(script.size(), 2u);
  EXPECT_EQ(script[0].key, Char('+'));
  EXPECT_EQ(script[1].key, Char('1'));
}

}  // namespace
}  // namespace prismatollo
