// The small language of --keys: keys, waits, screenshots, and the settings
// a replay starts from.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "host/common/setting_values.h"
#include "platform/keyboard.h"

namespace prismatollo {

struct ScriptItem {
  enum class Kind { Key, Wait, Shot };
  Kind kind = Kind::Key;
  KeyString key;            // Kind::Key
  std::int64_t waitUs = 0;  // Kind::Wait
  std::string file;         // Kind::Shot
};

using KeyScript = std::vector<ScriptItem>;

// A script item that is not one of the forms; what() names it.
class KeyScriptError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What a script says about the start of its run: the clock:HH:MM:SS.hh and
// count-us:N items.
struct ScriptSettings {
  std::optional<std::int64_t> clockHundredths;
  std::optional<std::int64_t> countUs;
};

// Items are separated by white space: a single printable character, a key
// name (ENTER, ESC, SPACE, TAB, BACKSPACE, UP, DOWN, LEFT, RIGHT, HOME, END,
// PGUP, PGDN, INS, DEL, F1-F12, CTRL+A-CTRL+Z), +MS (a wait), shot:FILE,
// clock:HH:MM:SS.hh or count-us:N (each at most once; they go to
// `settings`, when given). A line whose first non-blank character is # is
// a comment.
KeyScript ParseKeyScript(std::string_view text, ScriptSettings* settings = nullptr);

// The script item that types `key` ("1", "ENTER", "CTRL+C"); empty when the
// language has none. "#" types its key only where it is not first on a line.
std::string KeyItem(const KeyString& key);

}  // namespace prismatollo
