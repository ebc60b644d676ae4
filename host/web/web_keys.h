// Browser key presses as the PC keyboard gives them, by the DOM's key
// names ("Enter", "ArrowUp", "F5", "q"), the same strings as the window
// host gives for the same keys.
#pragma once

#include <string_view>

#include "platform/keyboard.h"

namespace prismatollo {

struct WebKey {
  KeyString key;          // empty: no key of the PC's
  bool suppress = false;  // the browser's own action for it is suppressed
};

struct WebKeyModifiers {
  bool ctrl = false;
  bool alt = false;
  bool meta = false;
};

// ENTER, ESC, BACKSPACE and the printable characters by their codes;
// arrows, Home, End, PgUp, PgDn, Ins, Del and F1 to F10 as code 0 and the
// scan code. Tab (moving between the page's controls), F11 (fullscreen)
// and F12 (the developer tools) are the browser's, and so is any key with
// Meta, or Alt alone; Ctrl+letter types its control code but leaves the
// browser its shortcut.
WebKey TranslateDomKey(std::string_view domKey, WebKeyModifiers modifiers);

}  // namespace prismatollo
