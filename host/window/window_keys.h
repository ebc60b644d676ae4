// SDL key events as the PC keyboard gives them: printable characters come
// from text input, every other key from its key press.
#pragma once

#include <SDL_keyboard.h>

#include <cstdint>

#include "platform/keyboard.h"

namespace prismatollo {

// The key string of a key press that has no printable character: ENTER,
// ESC, BACKSPACE, TAB, Ctrl+letter, and code 0 with the scan code for
// arrows, Home, End, PgUp, PgDn, Ins, Del and F1 to F12. Empty for
// printable keys (their text input follows), modifiers alone and keys the
// PC does not know.
KeyString TranslateKeyDown(SDL_Keycode key, std::uint16_t modifiers);

// Alt+Enter switches between window and fullscreen; the game never sees it.
bool IsFullscreenToggle(SDL_Keycode key, std::uint16_t modifiers);

// The window's own keys, which never reach the game.
enum class WindowHotkey {
  None,
  Fullscreen,      // Alt+Enter
  Quit,            // Ctrl+Q: ends the run as closing the window does
  Screenshot,      // Ctrl+F5: the screen as an indexed PNG
  SoundCapture,    // Ctrl+F6: starts or stops a WAV of the speaker
  PictureCapture,  // Ctrl+F7: starts or stops an animated GIF of the picture
  Pause,           // Pause or Alt+P: the virtual PC's time stands still, or goes on
};
WindowHotkey HotkeyOf(SDL_Keycode key, std::uint16_t modifiers);

// One byte of a text input event: ASCII 32 to 126 is a key, anything else
// (every byte of a multi-byte UTF-8 character, control codes) is not.
KeyString TranslateTextByte(char byte);

}  // namespace prismatollo
