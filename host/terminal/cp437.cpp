#include "host/terminal/cp437.h"

#include <array>
#include <cstddef>

namespace prismatollo {

namespace {

// Every byte of code page 437 as the UTF-8 of the character its glyph
// shows. The control codes are the graphics the VGA font draws for them;
// byte 0 is a blank and byte 255 the no-break space.
// clang-format off
constexpr std::array<const char*, 256> kCodePage437 = {
    " ", "\xE2\x98\xBA", "\xE2\x98\xBB", "\xE2\x99\xA5", "\xE2\x99\xA6", "\xE2\x99\xA3", "\xE2\x99\xA0", "\xE2\x80\xA2",  // 00:   ☺ ☻ ♥ ♦ ♣ ♠ •
    "\xE2\x97\x98", "\xE2\x97\x8B", "\xE2\x97\x99", "\xE2\x99\x82", "\xE2\x99\x80", "\xE2\x99\xAA", "\xE2\x99\xAB", "\xE2\x98\xBC",  // 08: ◘ ○ ◙ ♂ ♀ ♪ ♫ ☼
    "\xE2\x96\xBA", "\xE2\x97\x84", "\xE2\x86\x95", "\xE2\x80\xBC", "\xC2\xB6", "\xC2\xA7", "\xE2\x96\xAC", "\xE2\x86\xA8",  // 10: ► ◄ ↕ ‼ ¶ § ▬ ↨
    "\xE2\x86\x91", "\xE2\x86\x93", "\xE2\x86\x92", "\xE2\x86\x90", "\xE2\x88\x9F", "\xE2\x86\x94", "\xE2\x96\xB2", "\xE2\x96\xBC",  // 18: ↑ ↓ → ← ∟ ↔ ▲ ▼
    " ", "!", "\"", "#", "$", "%", "&", "'",  // 20:   ! " # $ % & '
    "(", ")", "*", "+", ",", "-", ".", "/",  // 28: ( ) * + , - . /
    "0", "1", "2", "3", "4", "5", "6", "7",  // 30: 0 1 2 3 4 5 6 7
    "8", "9", ":", ";", "<", "=", ">", "?",  // 38: 8 9 : ; < = > ?
    "@", "A", "B", "C", "D", "E", "F", "G",  // 40: @ A B C D E F G
    "H", "I", "J", "K", "L", "M", "N", "O",  // 48: H I J K L M N O
    "P", "Q", "R", "S", "T", "U", "V", "W",  // 50: P Q R S T U V W
    "X", "Y", "Z", "[", "\\", "]", "^", "_",  // 58: X Y Z [ \\ ] ^ _
    "`", "a", "b", "c", "d", "e", "f", "g",  // 60: ` a b c d e f g
    "h", "i", "j", "k", "l", "m", "n", "o",  // 68: h i j k l m n o
    "p", "q", "r", "s", "t", "u", "v", "w",  // 70: p q r s t u v w
    "x", "y", "z", "{", "|", "}", "~", "\xE2\x8C\x82",  // 78: x y z { | } ~ ⌂
    "\xC3\x87", "\xC3\xBC", "\xC3\xA9", "\xC3\xA2", "\xC3\xA4", "\xC3\xA0", "\xC3\xA5", "\xC3\xA7",  // 80: Ç ü é â ä à å ç
    "\xC3\xAA", "\xC3\xAB", "\xC3\xA8", "\xC3\xAF", "\xC3\xAE", "\xC3\xAC", "\xC3\x84", "\xC3\x85",  // 88: ê ë è ï î ì Ä Å
    "\xC3\x89", "\xC3\xA6", "\xC3\x86", "\xC3\xB4", "\xC3\xB6", "\xC3\xB2", "\xC3\xBB", "\xC3\xB9",  // 90: É æ Æ ô ö ò û ù
    "\xC3\xBF", "\xC3\x96", "\xC3\x9C", "\xC2\xA2", "\xC2\xA3", "\xC2\xA5", "\xE2\x82\xA7", "\xC6\x92",  // 98: ÿ Ö Ü ¢ £ ¥ ₧ ƒ
    "\xC3\xA1", "\xC3\xAD", "\xC3\xB3", "\xC3\xBA", "\xC3\xB1", "\xC3\x91", "\xC2\xAA", "\xC2\xBA",  // A0: á í ó ú ñ Ñ ª º
    "\xC2\xBF", "\xE2\x8C\x90", "\xC2\xAC", "\xC2\xBD", "\xC2\xBC", "\xC2\xA1", "\xC2\xAB", "\xC2\xBB",  // A8: ¿ ⌐ ¬ ½ ¼ ¡ « »
    "\xE2\x96\x91", "\xE2\x96\x92", "\xE2\x96\x93", "\xE2\x94\x82", "\xE2\x94\xA4", "\xE2\x95\xA1", "\xE2\x95\xA2", "\xE2\x95\x96",  // B0: ░ ▒ ▓ │ ┤ ╡ ╢ ╖
    "\xE2\x95\x95", "\xE2\x95\xA3", "\xE2\x95\x91", "\xE2\x95\x97", "\xE2\x95\x9D", "\xE2\x95\x9C", "\xE2\x95\x9B", "\xE2\x94\x90",  // B8: ╕ ╣ ║ ╗ ╝ ╜ ╛ ┐
    "\xE2\x94\x94", "\xE2\x94\xB4", "\xE2\x94\xAC", "\xE2\x94\x9C", "\xE2\x94\x80", "\xE2\x94\xBC", "\xE2\x95\x9E", "\xE2\x95\x9F",  // C0: └ ┴ ┬ ├ ─ ┼ ╞ ╟
    "\xE2\x95\x9A", "\xE2\x95\x94", "\xE2\x95\xA9", "\xE2\x95\xA6", "\xE2\x95\xA0", "\xE2\x95\x90", "\xE2\x95\xAC", "\xE2\x95\xA7",  // C8: ╚ ╔ ╩ ╦ ╠ ═ ╬ ╧
    "\xE2\x95\xA8", "\xE2\x95\xA4", "\xE2\x95\xA5", "\xE2\x95\x99", "\xE2\x95\x98", "\xE2\x95\x92", "\xE2\x95\x93", "\xE2\x95\xAB",  // D0: ╨ ╤ ╥ ╙ ╘ ╒ ╓ ╫
    "\xE2\x95\xAA", "\xE2\x94\x98", "\xE2\x94\x8C", "\xE2\x96\x88", "\xE2\x96\x84", "\xE2\x96\x8C", "\xE2\x96\x90", "\xE2\x96\x80",  // D8: ╪ ┘ ┌ █ ▄ ▌ ▐ ▀
    "\xCE\xB1", "\xC3\x9F", "\xCE\x93", "\xCF\x80", "\xCE\xA3", "\xCF\x83", "\xC2\xB5", "\xCF\x84",  // E0: α ß Γ π Σ σ µ τ
    "\xCE\xA6", "\xCE\x98", "\xCE\xA9", "\xCE\xB4", "\xE2\x88\x9E", "\xCF\x86", "\xCE\xB5", "\xE2\x88\xA9",  // E8: Φ Θ Ω δ ∞ φ ε ∩
    "\xE2\x89\xA1", "\xC2\xB1", "\xE2\x89\xA5", "\xE2\x89\xA4", "\xE2\x8C\xA0", "\xE2\x8C\xA1", "\xC3\xB7", "\xE2\x89\x88",  // F0: ≡ ± ≥ ≤ ⌠ ⌡ ÷ ≈
    "\xC2\xB0", "\xE2\x88\x99", "\xC2\xB7", "\xE2\x88\x9A", "\xE2\x81\xBF", "\xC2\xB2", "\xE2\x96\xA0", "\xC2\xA0",  // F8: ° ∙ · √ ⁿ ² ■  
};
// clang-format on

constexpr std::string_view kSingleDown = "\xB3\xB4\xB5\xB8\xBF\xC2\xC3\xC5\xC6\xD1\xD5\xD8\xDA";
constexpr std::string_view kSingleUp = "\xB3\xB4\xB5\xBE\xC0\xC1\xC3\xC5\xC6\xCF\xD4\xD8\xD9";
constexpr std::string_view kDoubleDown = "\xB6\xB7\xB9\xBA\xBB\xC7\xC9\xCB\xCC\xCE\xD2\xD6\xD7";
constexpr std::string_view kDoubleUp = "\xB6\xB9\xBA\xBC\xBD\xC7\xC8\xCA\xCC\xCE\xD0\xD3\xD7";
constexpr std::string_view kSingleRight = "\xC0\xC1\xC2\xC3\xC4\xC5\xC7\xD0\xD2\xD3\xD6\xD7\xDA";
constexpr std::string_view kDoubleRight = "\xC6\xC8\xC9\xCA\xCB\xCC\xCD\xCE\xCF\xD1\xD4\xD5\xD8";
constexpr std::string_view kRepeatRight = "\xB0\xB1\xB2\xDB\xDC\xDF";
constexpr std::string_view kRepeatDown = "\xB0\xB1\xB2\xDB";
constexpr std::uint8_t kSingleHorizontal = 0xC4;
constexpr std::uint8_t kDoubleHorizontal = 0xCD;
constexpr std::uint8_t kSingleVertical = 0xB3;
constexpr std::uint8_t kDoubleVertical = 0xBA;

// Each byte's nearest ASCII character, for a terminal that shows no more.
constexpr std::string_view kNearestAscii =
    " oo****.#o#*****><|!PS_|^v><L-^v"   // 00-1F, the control codes' graphics
    " !\"#$%&'()*+,-./0123456789:;<=>?"  // 20-3F
    "@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_"  // 40-5F
    "`abcdefghijklmnopqrstuvwxyz{|}~^"   // 60-7F
    "CueaaaaceeeiiiAAEaAooouuyOUcLYPf"   // 80-9F, accented letters and money
    "aiounNao?--24!<>###|++++++|+++++"   // A0-BF
    "++++-++++++++=+++++++++++++#####"   // C0-DF, lines and blocks
    "aBGpSsmtFTOd8fen=+><()/~o..vn2# ";  // E0-FF
static_assert(kNearestAscii.size() == 256);

// DEC special graphics: the letter that draws each line, shade and symbol
// the set has, shifted in and out.
struct DecGraphic {
  std::uint8_t character;
  std::string_view shifted;
};
// clang-format off
constexpr DecGraphic kDecGraphics[] = {
    {0xC4, "\x0E" "q\x0F"}, {0xCD, "\x0E" "q\x0F"},                                   // ─ ═
    {0xB3, "\x0E" "x\x0F"}, {0xBA, "\x0E" "x\x0F"},                                   // │ ║
    {0xDA, "\x0E" "l\x0F"}, {0xC9, "\x0E" "l\x0F"}, {0xD5, "\x0E" "l\x0F"}, {0xD6, "\x0E" "l\x0F"},  // ┌
    {0xBF, "\x0E" "k\x0F"}, {0xBB, "\x0E" "k\x0F"}, {0xB8, "\x0E" "k\x0F"}, {0xB7, "\x0E" "k\x0F"},  // ┐
    {0xC0, "\x0E" "m\x0F"}, {0xC8, "\x0E" "m\x0F"}, {0xD4, "\x0E" "m\x0F"}, {0xD3, "\x0E" "m\x0F"},  // └
    {0xD9, "\x0E" "j\x0F"}, {0xBC, "\x0E" "j\x0F"}, {0xBE, "\x0E" "j\x0F"}, {0xBD, "\x0E" "j\x0F"},  // ┘
    {0xC3, "\x0E" "t\x0F"}, {0xCC, "\x0E" "t\x0F"}, {0xC6, "\x0E" "t\x0F"}, {0xC7, "\x0E" "t\x0F"},  // ├
    {0xB4, "\x0E" "u\x0F"}, {0xB9, "\x0E" "u\x0F"}, {0xB5, "\x0E" "u\x0F"}, {0xB6, "\x0E" "u\x0F"},  // ┤
    {0xC2, "\x0E" "w\x0F"}, {0xCB, "\x0E" "w\x0F"}, {0xD1, "\x0E" "w\x0F"}, {0xD2, "\x0E" "w\x0F"},  // ┬
    {0xC1, "\x0E" "v\x0F"}, {0xCA, "\x0E" "v\x0F"}, {0xCF, "\x0E" "v\x0F"}, {0xD0, "\x0E" "v\x0F"},  // ┴
    {0xC5, "\x0E" "n\x0F"}, {0xCE, "\x0E" "n\x0F"}, {0xD8, "\x0E" "n\x0F"}, {0xD7, "\x0E" "n\x0F"},  // ┼
    {0xB0, "\x0E" "a\x0F"}, {0xB1, "\x0E" "a\x0F"}, {0xB2, "\x0E" "a\x0F"},                // ░ ▒ ▓
    {0x04, "\x0E" "`\x0F"}, {0xF8, "\x0E" "f\x0F"}, {0xF1, "\x0E" "g\x0F"},                // ♦ ° ±
    {0xF3, "\x0E" "y\x0F"}, {0xF2, "\x0E" "z\x0F"}, {0xE3, "\x0E" "{\x0F"},                // ≤ ≥ π
    {0x9C, "\x0E" "}\x0F"}, {0x07, "\x0E" "~\x0F"}, {0xF9, "\x0E" "~\x0F"}, {0xFA, "\x0E" "~\x0F"},  // £ • ∙ ·
};
// clang-format on

constexpr std::array<std::string_view, 256> DecGraphicsTable() {
  std::array<std::string_view, 256> table{};
  for (std::size_t i = 0; i < table.size(); ++i) table[i] = kNearestAscii.substr(i, 1);
  for (const DecGraphic& graphic : kDecGraphics) table[graphic.character] = graphic.shifted;
  return table;
}

constexpr std::array<std::string_view, 256> kDecGraphicsText = DecGraphicsTable();

bool In(std::string_view set, std::uint8_t character) {
  return set.find(static_cast<char>(character)) != std::string_view::npos;
}

// The character that fills a 40-column character's second cell.
std::uint8_t RightFillerCharacter(std::uint8_t character) {
  if (In(kSingleRight, character)) return kSingleHorizontal;
  if (In(kDoubleRight, character)) return kDoubleHorizontal;
  if (In(kRepeatRight, character)) return character;
  return ' ';
}

// The character between two that join down, or 0 when they do not.
std::uint8_t VerticalFillerCharacter(std::uint8_t above, std::uint8_t below) {
  if (In(kSingleDown, above) && In(kSingleUp, below)) return kSingleVertical;
  if (In(kDoubleDown, above) && In(kDoubleUp, below)) return kDoubleVertical;
  if (above == below && In(kRepeatDown, above)) return above;
  return 0;
}

}  // namespace

std::string_view RightFiller(std::uint8_t character) {
  return RightFiller(character, CharacterSet::Unicode);
}

std::string_view RightFiller(std::uint8_t character, CharacterSet set) {
  return Cp437ToText(RightFillerCharacter(character), set);
}

std::string_view VerticalFiller(std::uint8_t above, std::uint8_t below) {
  return VerticalFiller(above, below, CharacterSet::Unicode);
}

std::string_view VerticalFiller(std::uint8_t above, std::uint8_t below, CharacterSet set) {
  const std::uint8_t filler = VerticalFillerCharacter(above, below);
  return filler == 0 ? std::string_view{} : Cp437ToText(filler, set);
}

std::string_view Cp437ToUtf8(std::uint8_t character) {
  return kCodePage437[character];
}

std::string_view Cp437ToText(std::uint8_t character, CharacterSet set) {
  return set == CharacterSet::Unicode ? kCodePage437[character] : kDecGraphicsText[character];
}

}  // namespace prismatollo
