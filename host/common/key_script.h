// The small language of --keys: keys, waits and screenshots.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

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

// Items are separated by white space: a single printable character, a key
// name (ENTER, ESC, SPACE, TAB, BACKSPACE, UP, DOWN, LEFT, RIGHT, HOME, END,
// PGUP, PGDN, INS, DEL, F1-F12), +MS (a wait), or shot:FILE.
KeyScript ParseKeyScript(std::string_view text);

}  // namespace prismatollo
