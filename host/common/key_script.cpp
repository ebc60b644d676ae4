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
constexpr std::string_view kClockPrefix = "clock:";
constexpr std::string_view kCountPrefix = "count-us:";
constexpr std::string_view kControlPrefix = "CTRL+";
constexpr char kFirstControlCode = 1;  // Ctrl+A
constexpr int kLetters = 26;
constexpr char kComment = '#';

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

// CTRL+A to CTRL+Z: the control codes 1 to 26.
std::optional<KeyString> ControlKey(std::string_view item) {
  if (item.size() != kControlPrefix.size() + 1 || !item.starts_with(kControlPrefix)) return {};
  const char letter = item.back();
  if (letter < 'A' || letter > 'Z') return {};
  return KeyString::Character(static_cast<char>(kFirstControlCode + (letter - 'A')));
}

// clock:HH:MM:SS.hh and count-us:N; false when `item` is neither.
bool ParseSetting(std::string_view item, ScriptSettings& settings) {
  std::optional<std::int64_t>* setting = nullptr;
  std::int64_t value = 0;
  if (item.starts_with(kClockPrefix)) {
    setting = &settings.clockHundredths;
    if (!ParseClock(item.substr(kClockPrefix.size()), value)) {
      Reject(item, "the clock is " + std::string(kClockRule));
    }
  } else if (item.starts_with(kCountPrefix)) {
    setting = &settings.countUs;
    if (!ParseCount(item.substr(kCountPrefix.size()), value)) {
      Reject(item, "a pause count in microseconds is " + std::string(kCountRule));
    }
  } else {
    return false;
  }
  if (setting->has_value()) Reject(item, "a script sets this once");
  *setting = value;
  return true;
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
  if (const std::optional<KeyString> control = ControlKey(item)) {
    result.kind = ScriptItem::Kind::Key;
    result.key = *control;
    return result;
  }
  Reject(item, "expected a key, a key name such as ENTER or F1, +MS or shot:FILE");
}

}  // namespace

KeyScript ParseKeyScript(std::string_view text, ScriptSettings* settings) {
  KeyScript script;
  ScriptSettings found;
  bool lineStart = true;
  std::size_t at = 0;
  while (at < text.size()) {
    if (IsBlank(text[at])) {
      lineStart = lineStart || text[at] == '\n';
      ++at;
      continue;
    }
    if (lineStart && text[at] == kComment) {
      while (at < text.size() && text[at] != '\n') ++at;
      continue;
    }
    lineStart = false;
    std::size_t end = at;
    while (end < text.size() && !IsBlank(text[end])) ++end;
    const std::string_view item = text.substr(at, end - at);
    if (!ParseSetting(item, found)) script.push_back(ParseItem(item));
    at = end;
  }
  if (settings != nullptr) *settings = found;
  return script;
}

std::string KeyItem(const KeyString& key) {
  if (key.size() == 1 && IsPrintableKey(key.view()[0])) return std::string(key.view());
  for (const NamedKey& named : NamedKeys()) {
    if (named.key == key) return std::string(named.name);
  }
  if (key.size() == 1 && key.view()[0] >= kFirstControlCode &&
      key.view()[0] < kFirstControlCode + kLetters) {
    return std::string(kControlPrefix) + static_cast<char>('A' + key.view()[0] - kFirstControlCode);
  }
  return {};
}

}  // namespace prismatollo
