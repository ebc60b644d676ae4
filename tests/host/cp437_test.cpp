// Code page 437 as Unicode: the characters the game's screens use read as
// themselves in a terminal.
#include "host/terminal/cp437.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace prismatollo {
namespace {

// Codes below 0x20 are expected as picture characters, not as control codes: 0x1B becomes a left
// arrow, where a raw ESC would start a terminal command. Byte 0x00 reads as a plain blank.
TEST(Cp437, TheGamesCharactersAsUnicode) {
  const struct {
    std::uint8_t byte;
    const char* utf8;
  } cases[] = {
      {'A', "A"},       {' ', " "},       {'~', "~"},       {0x00, " "},      {0x01, "\u263A"},
      {0x11, "\u25C4"}, {0x1B, "\u2190"}, {0x7F, "\u2302"}, {0x80, "\u00C7"}, {0x9B, "\u00A2"},
      {0xB0, "\u2591"}, {0xB1, "\u2592"}, {0xB2, "\u2593"}, {0xB3, "\u2502"}, {0xB5, "\u2561"},
      {0xBF, "\u2510"}, {0xC0, "\u2514"}, {0xC4, "\u2500"}, {0xC6, "\u255E"}, {0xCD, "\u2550"},
      {0xD9, "\u2518"}, {0xDA, "\u250C"}, {0xDB, "\u2588"}, {0xE1, "\u00DF"}, {0xE3, "\u03C0"},
      {0xFE, "\u25A0"}, {0xFF, "\u00A0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.byte));
    EXPECT_EQ(std::string(Cp437ToUtf8(c.byte)), c.utf8);
  }
}

TEST(Cp437, EveryByteIsOneCharacterAndAllButTheBlanksDiffer) {
  std::set<std::string> seen;
  // The counter is an int because a std::uint8_t would wrap from 255 to 0 and the loop would not
  // end.
  for (int byte = 0; byte < 256; ++byte) {
    const std::string utf8(Cp437ToUtf8(static_cast<std::uint8_t>(byte)));
    ASSERT_FALSE(utf8.empty()) << byte;
    // One code point: a lead byte, then only continuation bytes.
    const auto lead = static_cast<unsigned char>(utf8[0]);
    // The lead byte tells how many bytes its code point takes: 0xE2, which starts U+2500, is below
    // 0xF0 and gives 3. A second code point in the text would make the size larger than that.
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    EXPECT_EQ(utf8.size(), length) << byte;
    // Byte 0 gives the same blank as 0x20, so it stays out of the set, which leaves 255 texts.
    // 0xFF is a no-break space and differs from the blank.
    if (byte != 0) {
      EXPECT_TRUE(seen.insert(utf8).second) << byte;
    }
  }
  EXPECT_EQ(seen.size(), 255u);
}

// A cell with no line to carry on gets a blank from RightFiller but an empty text from
// VerticalFiller, so callers can tell that nothing joins the two rows.
TEST(Cp437, LinesRunOnThroughTheCellsBesideAndBetween) {
  EXPECT_EQ(std::string(RightFiller(0xDA)), "\u2500");  // ┌ -> ─
  EXPECT_EQ(std::string(RightFiller(0xC6)), "\u2550");  // ╞ -> ═
  EXPECT_EQ(std::string(RightFiller(0xB1)), "\u2592");  // ▒ repeats
  EXPECT_EQ(std::string(RightFiller(0xBF)), " ");       // ┐ ends the line
  EXPECT_EQ(std::string(RightFiller('A')), " ");
  EXPECT_EQ(std::string(VerticalFiller(0xDA, 0xB3)), "\u2502");  // ┌ over │
  EXPECT_EQ(std::string(VerticalFiller(0xB3, 0xC6)), "\u2502");  // │ over ╞
  EXPECT_EQ(std::string(VerticalFiller(0xBA, 0xC8)), "\u2551");  // ║ over ╚
  EXPECT_EQ(std::string(VerticalFiller(0xB3, 0xBA)), "");        // single into double
  EXPECT_EQ(std::string(VerticalFiller(0xC4, 0xB3)), "");        // ─ does not go down
  EXPECT_EQ(std::string(VerticalFiller('A', 'A')), "");
}

TEST(Cp437, WithoutUnicodeEveryCharacterIsAsciiOrADecLine) {
  for (int byte = 0; byte < 256; ++byte) {
    const std::string_view text =
        Cp437ToText(static_cast<std::uint8_t>(byte), CharacterSet::DecGraphics);
    ASSERT_FALSE(text.empty()) << byte;
    ASSERT_LE(text.size(), 4u) << byte;
    for (char c : text) {
      // Where char is signed, a byte of 0x80 or more is negative and would pass the comparison
      // without the cast.
      EXPECT_LT(static_cast<unsigned char>(c), 0x80) << byte;
      EXPECT_TRUE(c >= 0x20 || c == 0x0E || c == 0x0F) << byte;
    }
    // A line is shifted in and out around one character.
    if (text.size() > 1) {
      EXPECT_TRUE(text.size() == 3 && text[0] == 0x0E && text[2] == 0x0F) << byte;
    }
  }
  // 0x0E switches the terminal to the DEC line set and 0x0F switches back; there q is a horizontal
  // and x a vertical line. Double lines share the single ones, so 0xCD gives the same text as
  // 0xC4. The literal for 0xB1 is split because "\x0Ea" would be read as one hex escape.
  const struct {
    std::uint8_t byte;
    const char* text;
  } cases[] = {{0xC4, "\x0Eq\x0F"},
               {0xCD, "\x0Eq\x0F"},
               {0xBA, "\x0Ex\x0F"},
               {0xC9, "\x0El\x0F"},
               {0xD9, "\x0Ej\x0F"},
               {0xB1,
                "\x0E"
                "a\x0F"},
               {'A', "A"},
               {0x82, "e"},
               {0x01, "o"}};
  for (const auto& c : cases) {
    EXPECT_EQ(Cp437ToText(c.byte, CharacterSet::DecGraphics), c.text) << int{c.byte};
    EXPECT_EQ(Cp437ToText(c.byte, CharacterSet::Unicode), Cp437ToUtf8(c.byte));
  }
  EXPECT_EQ(RightFiller(0xDA, CharacterSet::DecGraphics), "\x0Eq\x0F");
  EXPECT_EQ(VerticalFiller(0xDA, 0xB3, CharacterSet::DecGraphics), "\x0Ex\x0F");
  // No line to carry on stays an empty text here too, without a pair of shifts around nothing.
  EXPECT_EQ(VerticalFiller('A', 'A', CharacterSet::DecGraphics), "");
}

}  // namespace
}  // namespace prismatollo
