#include "host/common/key_script.h"

#include <array>
#include <cctype>
#include <charconv>
#include <string>

namespace prismatollo {

namespace {

// Longest single wait: a day of virtual time is far more than any run needs,
// and keeps the sum of many waits well inside 64 bits of microseconds.
constexpr std::int64_t kMaxWaitMs = 24LL * 60 * 60 * 1000;
constexpr std::int64_t kMicrosecondsPerMillisecond = 1000;
constexpr std::string_view kShotPrefix = "shot:";

struct NamedKey {
  std::string_view name;
  KeyString key;
};

std::array<NamedKey, 27> NamedKeys() {
  return {{
      {"ENTER", KeyString::Character(kEnterKey)},
      {"ESC", KeyString::Character(kEscKey)},
      {"SPACE", KeyString::Character(' ')},
      {"TAB", KeyString::Character(kTabKey)},
      {"BACKSPACE", KeyString::Character(kBackspaceKey)},
      {"UP", KeyString::Extended(scan::kUp)},
      {"DOWN", KeyString::Extended(scan::kDown)},
      {"LEFT", KeyString::Extended(scan::kLeft)},
      {"RIGHT", KeyString::Extended(scan::kRight)},
      {"HOME", KeyString::Extended(scan::kHome)},
      {"END", KeyString::Extended(scan::kEnd)},
      {"PGUP", KeyString::Extended(scan::kPgUp)},
      {"PGDN", KeyString::Extended(scan::kPgDn)},
      {"INS", KeyString::Extended(scan::kIns)},
      {"DEL", KeyString::Extended(scan::kDel)},
      {"F1", KeyString::Extended(scan::kF1 + 0)},
      {"F2", KeyString::Extended(scan::kF1 + 1)},
      {"F3", KeyString::Extended(scan::kF1 + 2)},
      {"F4", KeyString::Extended(scan::kF1 + 3)},
      {"F5", KeyString::Extended(scan::kF1 + 4)},
      {"F6", KeyString::Extended(scan::kF1 + 5)},
      {"F7", KeyString::Extended(scan::kF1 + 6)},
      {"F8", KeyString::Extended(scan::kF1 + 7)},
      {"F9", KeyString::Extended(scan::kF1 + 8)},
      {"F10", KeyString::Extended(scan::kF1 + 9)},
      {"F11", KeyString::Extended(scan::kF11)},
      {"F12", KeyString::Extended(scan::kF12)},
  }};
}

bool IsBlank(char c) {
  return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// A key with a glyph of its own: printable ASCII other than the blank
// (which is written SPACE, since blanks separate the items).
bool IsPrintableKey(char c) {
  return c > ' ' && c < 0x7F;
}

[[noreturn]] void Reject(std::string_view item, std::string_view why) {
  std::string message = "bad key script item \"";
  message += item;
  message += "\": ";
  message += why;
  throw KeyScriptError(message);
}

ScriptItem ParseItem(std::string_view item) {
  ScriptItem result;
  if (item.size() == 1) {
    if (!IsPrintableKey(item[0])) Reject(item, "not a printable key");
    result.kind = ScriptItem::Kind::Key;
    result.key = KeyString::Character(item[0]);
    return result;
  }
  if (item.front() == '+') {
    const std::string_view digits = item.substr(1);
    for (char c : digits) {
      if (c < '0' || c > '9') Reject(item, "a wait is + and a whole number of milliseconds");
    }
    std::int64_t waitMs = 0;
    const auto parsed = std::from_chars(digits.data(), digits.data() + digits.size(), waitMs);
    if (parsed.ec != std::errc() || waitMs > kMaxWaitMs) {
      Reject(item, "a wait may last at most " + std::to_string(kMaxWaitMs) + " ms");
    }
    result.kind = ScriptItem::Kind::Wait;
    result.waitUs = waitMs * kMicrosecondsPerMillisecond;
    return result;
  }
  if (item.starts_with(kShotPrefix)) {
    if (item.size() == kShotPrefix.size()) Reject(item, "a screenshot needs a file name");
    result.kind = ScriptItem::Kind::Shot;
    result.file = std::string(item.substr(kShotPrefix.size()));
    return result;
  }
  for (const NamedKey& named : NamedKeys()) {
    if (named.name == item) {
      result.kind = ScriptItem::Kind::Key;
      result.key = named.key;
      return result;
    }
  }
  Reject(item, "expected a key, a key name such as ENTER or F1, +MS or shot:FILE");
}

}  // namespace

KeyScript ParseKeyScript(std::string_view text) {
  KeyScript script;
  std::size_t at = 0;
  while (at < text.size()) {
    if (IsBlank(text[at])) {
      ++at;
      continue;
    }
    std::size_t end = at;
    while (end < text.size() && !IsBlank(text[end])) ++end;
    script.push_back(ParseItem(text.substr(at, end - at)));
    at = end;
  }
  return script;
}

}  // namespace prismatollo
