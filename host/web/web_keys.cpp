/*
 * Translates the browser's name for a key, with the modifiers held, into the key string the
 * program reads, and says whether the browser's own action is to be suppressed. Modifier
 * combinations left to the browser are turned away first; then come single characters, the table
 * of named keys and the function keys. A name that matches nothing gives an empty key.
 */
#include "host/web/web_keys.h"

#include <cstdint>

namespace prismatollo {

namespace {

constexpr char kFirstControlLetter = 1;  // Ctrl+A
constexpr char kFirstPrintable = 32;
constexpr char kLastPrintable = 126;
// F11 (fullscreen) and F12 (the developer tools) stay the browser's.
constexpr int kFunctionKeys = 10;

struct NamedKey {
  std::string_view name;
  KeyString key;
};

const NamedKey kNamedKeys[] = {
    {"Enter", KeyString::Character(kEnterKey)},
    {"Escape", KeyString::Character(kEscKey)},
    {"Backspace", KeyString::Character(kBackspaceKey)},
    {"ArrowUp", KeyString::Extended(scan::kUp)},
    {"ArrowDown", KeyString::Extended(scan::kDown)},
    {"ArrowLeft", KeyString::Extended(scan::kLeft)},
    {"ArrowRight", KeyString::Extended(scan::kRight)},
    {"Home", KeyString::Extended(scan::kHome)},
    {"End", KeyString::Extended(scan::kEnd)},
    {"PageUp", KeyString::Extended(scan::kPgUp)},
    {"PageDown", KeyString::Extended(scan::kPgDn)},
    {"Insert", KeyString::Extended(scan::kIns)},
    {"Delete", KeyString::Extended(scan::kDel)},
};

// "F1" to "F10", or 0.
int FunctionKeyNumber(std::string_view name) {
  // At most two digits follow the "F", so the number cannot pass 99.
  if (name.size() < 2 || name.size() > 3 || name[0] != 'F') return 0;
  int number = 0;
  for (char c : name.substr(1)) {
    if (c < '0' || c > '9') return 0;
    number = number * 10 + (c - '0');
  }
  // Without this "F05" would be read as F5.
  if (name[1] == '0') return 0;
  return number >= 1 && number <= kFunctionKeys ? number : 0;
}

KeyString FunctionKey(int number) {
  // Counts on consecutive scan codes from F1 on: F5 is kF1 + 4.
  return KeyString::Extended(static_cast<std::uint8_t>(scan::kF1 + number - 1));
}

}  // namespace

WebKey TranslateDomKey(std::string_view domKey, WebKeyModifiers modifiers) {
  if (modifiers.meta) return {};
  // AltGr reports as Ctrl+Alt and types the character it shows.
  const bool altGr = modifiers.ctrl && modifiers.alt;
  if (modifiers.alt && !altGr) return {};
  if (domKey.size() == 1) {
    const char c = domKey[0];
    // Characters outside ASCII take several bytes in UTF-8, so they miss this branch and match no
    // name below.
    if (c < kFirstPrintable || c > kLastPrintable) return {};
    if (modifiers.ctrl && !altGr) {
      // Shift or Caps Lock gives a capital; both cases yield the same code, so "C" and "c" with
      // Ctrl are 1 + 2 = 3.
      const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
      if (lower < 'a' || lower > 'z') return {};
      return {KeyString::Character(static_cast<char>(kFirstControlLetter + (lower - 'a'))), false};
    }
    return {KeyString::Character(c), true};
  }
  // With Ctrl held the browser keeps its shortcuts (Ctrl+Tab, Ctrl+F5).
  const bool suppress = !modifiers.ctrl;
  for (const NamedKey& named : kNamedKeys) {
    if (domKey == named.name) return {named.key, suppress};
  }
  if (const int number = FunctionKeyNumber(domKey); number != 0)
    return {FunctionKey(number), suppress};
  return {};
}

}  // namespace prismatollo
