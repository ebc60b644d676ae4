/*
 * Turns SDL key presses and text bytes into the game's key strings, and picks out the key
 * combinations the window keeps for itself. HotkeyOf has to be asked first, because
 * TranslateKeyDown would give Alt+Enter as a plain Enter and Ctrl+Q as a control code. Printable
 * keys come back empty from a key press and are typed by TranslateTextByte instead, so no
 * character arrives twice.
 */
#include "host/window/window_keys.h"

namespace prismatollo {

namespace {

constexpr char kFirstControlLetter = 1;  // Ctrl+A
constexpr char kFirstPrintable = 32;
constexpr char kLastPrintable = 126;

// The cursor block and its keypad twins (the keypad only without NumLock).
struct ExtendedKey {
  SDL_Keycode key;
  SDL_Keycode keypadKey;
  std::uint8_t scanCode;
};
constexpr ExtendedKey kExtendedKeys[] = {
    {SDLK_UP, SDLK_KP_8, scan::kUp},       {SDLK_DOWN, SDLK_KP_2, scan::kDown},
    {SDLK_LEFT, SDLK_KP_4, scan::kLeft},   {SDLK_RIGHT, SDLK_KP_6, scan::kRight},
    {SDLK_HOME, SDLK_KP_7, scan::kHome},   {SDLK_END, SDLK_KP_1, scan::kEnd},
    {SDLK_PAGEUP, SDLK_KP_9, scan::kPgUp}, {SDLK_PAGEDOWN, SDLK_KP_3, scan::kPgDn},
    {SDLK_INSERT, SDLK_KP_0, scan::kIns},  {SDLK_DELETE, SDLK_KP_PERIOD, scan::kDel},
};

bool IsEnter(SDL_Keycode key) {
  return key == SDLK_RETURN || key == SDLK_KP_ENTER;
}

}  // namespace

KeyString TranslateKeyDown(SDL_Keycode key, std::uint16_t modifiers) {
  if (IsEnter(key)) return KeyString::Character(kEnterKey);
  switch (key) {
    case SDLK_ESCAPE:
      return KeyString::Character(kEscKey);
    case SDLK_BACKSPACE:
      return KeyString::Character(kBackspaceKey);
    case SDLK_TAB:
      return KeyString::Character(kTabKey);
    default:
      break;
  }
  if (key >= SDLK_F1 && key <= SDLK_F10) {
    // SDL numbers F1 to F10 in sequence, as do the scan codes used here, so F3 gives scan::kF1 +
    // 2. F11 and F12 have codes of their own.
    return KeyString::Extended(static_cast<std::uint8_t>(scan::kF1 + (key - SDLK_F1)));
  }
  if (key == SDLK_F11) return KeyString::Extended(scan::kF11);
  if (key == SDLK_F12) return KeyString::Extended(scan::kF12);

  // With NumLock on, a keypad digit falls through to the empty result and is typed by its text
  // input; matching it here as well would give two keys.
  const bool numLock = (modifiers & KMOD_NUM) != 0;
  for (const ExtendedKey& extended : kExtendedKeys) {
    if (key == extended.key || (!numLock && key == extended.keypadKey)) {
      return KeyString::Extended(extended.scanCode);
    }
  }

  // Ctrl+letter types its control code; with Alt as well it is no key of
  // the game's (and AltGr often reports as Ctrl+Alt).
  const bool ctrl = (modifiers & KMOD_CTRL) != 0;
  // KMOD_MODE is AltGr, which counts as Alt here so that characters typed with it do not become
  // control codes.
  const bool alt = (modifiers & (KMOD_ALT | KMOD_MODE)) != 0;
  if (ctrl && !alt && key >= SDLK_a && key <= SDLK_z) {
    // Ctrl+C gives 1 + 2 = 3, and Ctrl+Z gives 26.
    return KeyString::Character(static_cast<char>(kFirstControlLetter + (key - SDLK_a)));
  }
  return {};
}

bool IsFullscreenToggle(SDL_Keycode key, std::uint16_t modifiers) {
  return IsEnter(key) && (modifiers & KMOD_ALT) != 0;
}

WindowHotkey HotkeyOf(SDL_Keycode key, std::uint16_t modifiers) {
  const bool ctrl = (modifiers & KMOD_CTRL) != 0;
  const bool alt = (modifiers & KMOD_ALT) != 0;
  if (IsFullscreenToggle(key, modifiers)) return WindowHotkey::Fullscreen;
  // Alt+P counts only without Ctrl, since AltGr+P may report both and can be a character on some
  // layouts.
  if (key == SDLK_PAUSE || (alt && !ctrl && key == SDLK_p)) return WindowHotkey::Pause;
  if (!ctrl || alt) return WindowHotkey::None;
  switch (key) {
    case SDLK_q:
      return WindowHotkey::Quit;
    case SDLK_F5:
      return WindowHotkey::Screenshot;
    case SDLK_F6:
      return WindowHotkey::SoundCapture;
    case SDLK_F7:
      return WindowHotkey::PictureCapture;
    default:
      return WindowHotkey::None;
  }
}

KeyString TranslateTextByte(char byte) {
  // Bytes of a multi-byte character fail one of the two tests whether char is signed or not: 0xC3
  // is either -61, below 32, or 195, above 126.
  if (byte < kFirstPrintable || byte > kLastPrintable) return {};
  return KeyString::Character(byte);
}

}  // namespace prismatollo
