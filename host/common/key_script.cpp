/*
 * Turns the text of a key script into a KeyScript, and a key back into its script item.
 * ReadKeyScriptFile reads a file up to a size limit and passes it to ParseKeyScript, which splits
 * it at blanks and gives each word outside a comment to ParseSetting and, if that declines, to
 * ParseItem; a bad word ends the parse with an exception that carries its place. KeyNamed and
 * KeyItem use one table of names in opposite directions. A KeyScript keeps small packed items in
 * storage that copies share until one of them changes.
 */
#include "host/common/key_script.h"

#include <array>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/time_units.h"

namespace prismatollo {

namespace {

// Longest single wait: a day of virtual time is far more than any run needs,
// and keeps the sum of many waits well inside 64 bits of microseconds.
constexpr std::int64_t kMaxWaitMs = kSecondsPerDay * kMillisecondsPerSecond;
constexpr std::string_view kShotPrefix = "shot:";
constexpr std::size_t kReadChunkBytes = 1 << 16;
constexpr std::size_t kShownItemBytes = 80;  // of a bad item, in its error line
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

// Read both ways, by KeyNamed from name to key and by KeyItem from key to name, where the first
// match wins.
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

// The cast matters for bytes above 0x7F: std::isspace takes no negative value other than EOF.
bool IsBlank(char c) {
  return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// A key with a glyph of its own: printable ASCII other than the blank
// (which is written SPACE, since blanks separate the items).
bool IsPrintableKey(char c) {
  // Bytes from 0x80 up fail either way: below the blank where char is signed, above 0x7F where it
  // is not.
  return c > ' ' && c < 0x7F;
}

[[noreturn]] void Reject(std::string_view item, const ScriptPlace& place, std::string_view why) {
  throw KeyScriptError(
      "bad key script item " + Quoted(item, kShownItemBytes) + ": " + std::string(why), place);
}

// At most the number of items: a comment's words count too.
std::size_t CountWords(std::string_view text) {
  std::size_t count = 0;
  bool inWord = false;
  for (char c : text) {
    const bool blank = IsBlank(c);
    if (!blank && !inWord) ++count;
    inWord = !blank;
  }
  return count;
}

// CTRL+A to CTRL+Z: the control codes 1 to 26.
std::optional<KeyString> ControlKey(std::string_view item) {
  if (item.size() != kControlPrefix.size() + 1 || !item.starts_with(kControlPrefix)) return {};
  const char letter = item.back();
  if (letter < 'A' || letter > 'Z') return {};
  // CTRL+C gives 1 + ('C' - 'A') = 3.
  return KeyString::Character(static_cast<char>(kFirstControlCode + (letter - 'A')));
}

// clock:HH:MM:SS.hh and count-us:N; false when `item` is neither.
bool ParseSetting(std::string_view item, const ScriptPlace& place, ScriptSettings& settings) {
  std::optional<std::int64_t>* setting = nullptr;
  std::int64_t value = 0;
  if (item.starts_with(kClockPrefix)) {
    setting = &settings.clockHundredths;
    if (!ParseClock(item.substr(kClockPrefix.size()), value)) {
      Reject(item, place, "the clock is " + std::string(kClockRule));
    }
  } else if (item.starts_with(kCountPrefix)) {
    setting = &settings.countUs;
    if (!ParseCount(item.substr(kCountPrefix.size()), value)) {
      Reject(item, place, "a pause count in microseconds is " + std::string(kCountRule));
    }
  } else {
    return false;
  }
  if (setting->has_value()) Reject(item, place, "a script sets this once");
  *setting = value;
  return true;
}

// `item` must not be empty. The order of the cases matters: a single character is a key before
// anything else, so a lone + is the plus key and a wait has at least one character after its +.
ScriptItem ParseItem(std::string_view item, const ScriptPlace& place) {
  ScriptItem result;
  if (item.size() == 1) {
    if (!IsPrintableKey(item[0])) Reject(item, place, "not a printable key");
    result.kind = ScriptItem::Kind::Key;
    result.key = KeyString::Character(item[0]);
    return result;
  }
  if (item.front() == '+') {
    const std::string_view digits = item.substr(1);
    // std::from_chars would take a minus sign, so +-5 is turned away here.
    for (char c : digits) {
      if (c < '0' || c > '9') Reject(item, place, "a wait is + and a whole number of milliseconds");
    }
    std::int64_t waitMs = 0;
    const auto parsed = std::from_chars(digits.data(), digits.data() + digits.size(), waitMs);
    // A number too large for 64 bits comes back as an error in `ec`, so it is refused like one
    // over the limit.
    if (parsed.ec != std::errc() || waitMs > kMaxWaitMs) {
      Reject(item, place, "a wait may last at most " + std::to_string(kMaxWaitMs) + " ms");
    }
    result.kind = ScriptItem::Kind::Wait;
    result.waitUs = waitMs * kMicrosecondsPerMillisecond;
    return result;
  }
  if (item.starts_with(kShotPrefix)) {
    if (item.size() == kShotPrefix.size()) Reject(item, place, "the file name is empty");
    result.kind = ScriptItem::Kind::Shot;
    result.file = std::string(item.substr(kShotPrefix.size()));
    return result;
  }
  if (const std::optional<KeyString> key = KeyNamed(item)) {
    result.kind = ScriptItem::Kind::Key;
    result.key = *key;
    return result;
  }
  Reject(item, place, "expected a key, a key name such as ENTER or F1, +MS or shot:FILE");
}

}  // namespace

KeyScript::KeyScript(std::initializer_list<ScriptItem> items) {
  reserve(items.size());
  for (const ScriptItem& item : items) push_back(item);
}

// Puts a full item together from the packed one and returns it by value. `index` must be that of
// an item already added; a script without items may have no storage_ at all.
ScriptItem KeyScript::operator[](std::size_t index) const {
  const Packed& packed = storage_->items[index];
  ScriptItem item;
  item.kind = packed.kind;
  item.key = packed.key;
  item.waitUs = packed.waitUs;
  if (packed.kind == ScriptItem::Kind::Shot) item.file = storage_->files[packed.shot];
  return item;
}

void KeyScript::reserve(std::size_t count) {
  Own().items.reserve(count);
}

void KeyScript::push_back(const ScriptItem& item) {
  static_assert(sizeof(Packed) == 16, "an item stays small: scripts may be long");
  Storage& storage = Own();
  Packed packed;
  packed.kind = item.kind;
  packed.key = item.key;
  packed.waitUs = item.waitUs;
  // File names stand in a list of their own and the item keeps the index, taken before the push:
  // the first name gets 0.
  if (item.kind == ScriptItem::Kind::Shot) {
    packed.shot = static_cast<std::uint32_t>(storage.files.size());
    storage.files.push_back(item.file);
  }
  storage.items.push_back(packed);
}

// reserve and push_back come through here before they change anything. Copies of a script share
// one storage_, so a script that is not its sole owner gets a copy first and the others stay as
// they were.
KeyScript::Storage& KeyScript::Own() {
  if (!storage_) {
    storage_ = std::make_shared<Storage>();
  } else if (storage_.use_count() > 1) {
    storage_ = std::make_shared<Storage>(*storage_);
  }
  return *storage_;
}

KeyScript ParseKeyScript(std::string_view text, ScriptSettings* settings) {
  KeyScript script;
  script.reserve(CountWords(text));  // memory in proportion to the items
  ScriptSettings found;
  // Lines count from 1. Items are numbered through the whole script, settings among them, and the
  // first is 1.
  ScriptPlace place{1, 0};
  bool lineStart = true;
  std::size_t at = 0;
  while (at < text.size()) {
    if (IsBlank(text[at])) {
      if (text[at] == '\n') {
        // Other blanks leave lineStart alone, so an indented # still opens a comment, while a #
        // after an item is a key.
        lineStart = true;
        ++place.line;
      }
      ++at;
      continue;
    }
    if (lineStart && text[at] == kComment) {
      while (at < text.size() && text[at] != '\n') ++at;
      // The line's end is left for the blank branch above, which counts the line.
      continue;
    }
    lineStart = false;
    std::size_t end = at;
    while (end < text.size() && !IsBlank(text[end])) ++end;
    const std::string_view item = text.substr(at, end - at);
    ++place.item;
    // Settings are tried first and kept out of the script; ParseItem would reject them.
    if (!ParseSetting(item, place, found)) {
      const ScriptItem parsed = ParseItem(item, place);
      if (parsed.kind == ScriptItem::Kind::Shot) found.shots.push_back({parsed.file, place});
      script.push_back(parsed);
    }
    at = end;
  }
  // Stored only when the whole text has parsed; a bad item throws first and leaves the caller's
  // settings unchanged.
  if (settings != nullptr) *settings = found;
  return script;
}

KeyScript ReadKeyScriptFile(const std::string& path, ScriptSettings* settings) {
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                             std::fclose);
  if (file == nullptr) {
    throw KeyScriptFileError(std::string("cannot read it: ") + std::strerror(errno));
  }
  // Read in pieces, and no further than one byte past the limit: a device
  // such as /dev/zero never ends.
  std::string text;
  std::vector<char> chunk(kReadChunkBytes);
  std::size_t got = 0;
  // A text over the limit ends the loop early, and the size test below tells that from a file that
  // simply ended.
  while (text.size() <= kMaxKeyScriptBytes &&
         (got = std::fread(chunk.data(), 1, chunk.size(), file.get())) > 0) {
    text.append(chunk.data(), got);
  }
  // std::fread returns 0 at the end and on an error alike, so the error is asked for.
  if (std::ferror(file.get()) != 0) {
    throw KeyScriptFileError(std::string("cannot read it: ") +
                             std::strerror(errno != 0 ? errno : EIO));
  }
  if (text.size() > kMaxKeyScriptBytes) {
    throw KeyScriptFileError("longer than " + std::to_string(kMaxKeyScriptBytes >> 20) +
                             " MB, more than any key script needs");
  }
  return ParseKeyScript(text, settings);
}

// `limit` counts bytes of `text`, not of the result. A newline comes out as \x0A, and quotes and
// backslashes are written that way too, so the result stays on one line and its closing quote is
// unmistakable.
std::string Quoted(std::string_view text, std::size_t limit) {
  constexpr char kHexDigits[] = "0123456789ABCDEF";
  std::string quoted = "\"";
  for (std::size_t i = 0; i < text.size() && i < limit; ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte >= ' ' && byte < 0x7F && byte != '"' && byte != '\\') {
      quoted += static_cast<char>(byte);
    } else {
      quoted += "\\x";
      quoted += kHexDigits[byte >> 4];
      quoted += kHexDigits[byte & 0xF];
    }
  }
  if (text.size() > limit) quoted += "...";
  quoted += '"';
  return quoted;
}

// The table has no name of one character, so such an item is settled without it. Names match
// exactly, capitals included: "enter" gives no key.
std::optional<KeyString> KeyNamed(std::string_view item) {
  if (item.size() == 1) {
    if (!IsPrintableKey(item[0])) return {};
    return KeyString::Character(item[0]);
  }
  for (const NamedKey& named : NamedKeys()) {
    if (named.name == item) return named.key;
  }
  return ControlKey(item);
}

// The way back from KeyNamed. The blank is not printable here and comes out of the table as SPACE,
// and a control code that has a name gets it before the CTRL+ form is tried.
std::string KeyItem(const KeyString& key) {
  if (key.size() == 1 && IsPrintableKey(key.view()[0])) return std::string(key.view());
  for (const NamedKey& named : NamedKeys()) {
    if (named.key == key) return std::string(named.name);
  }
  // Code 3 becomes 'A' + 3 - 1 = 'C', so CTRL+C.
  if (key.size() == 1 && key.view()[0] >= kFirstControlCode &&
      key.view()[0] < kFirstControlCode + kLetters) {
    return std::string(kControlPrefix) + static_cast<char>('A' + key.view()[0] - kFirstControlCode);
  }
  // Empty tells the caller that no script item stands for this key.
  return {};
}

}  // namespace prismatollo
