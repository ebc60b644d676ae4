// The window host's events: the keyboard and its hotkeys, pause, the title.
#include <SDL.h>

#include <cstdio>
#include <string>

#include "host/common/option_table.h"
#include "host/common/signals.h"
#include "host/window/window_loop.h"
#include "host/window/window_x11.h"
#include "platform/runtime.h"

namespace prismatollo {

namespace {

// How long a capture's path stands in the window's title.
constexpr std::int64_t kTitleNoteUs = 2'000'000;

}  // namespace

// Callers hand over translations unchecked, because an empty string, meaning no key for the game,
// ends here. The trace notes every other key press, while the record gets only those the buffer
// accepted, so its own queue stays in step with the buffer.
void WindowHost::TypeKey(KeyString key, KeyBuffer& keys) {
  if (key.empty()) return;
  trace_.Key(NowUs());
  if (keys.Push(key)) record_.Typed(key);  // a full buffer drops it, as the BIOS does
}

void WindowHost::HandleKeyDown(const SDL_KeyboardEvent& key, KeyBuffer& keys) {
  const WindowHotkey hotkey = HotkeyOf(key.keysym.sym, key.keysym.mod);
  // SDL may send text after the press of a hotkey, such as the "p" of Alt+P, and this flag keeps
  // it from the game. Every key press sets it anew, so a hotkey that brings no text does not cost
  // the next key its character.
  swallowText_ = hotkey != WindowHotkey::None;
  if (hotkey == WindowHotkey::None) {
    TypeKey(TranslateKeyDown(key.keysym.sym, key.keysym.mod), keys);
  } else if (key.repeat == 0) {
    // SDL repeats a held key, and acting on repeats would flip a toggle back and forth.
    HandleHotkey(hotkey);
  }
}

void WindowHost::HandleHotkey(WindowHotkey hotkey) {
  switch (hotkey) {
    case WindowHotkey::Fullscreen:
      video_.ToggleFullscreen();
      break;
    case WindowHotkey::Quit:
      throw ProgramEnd{0};
    case WindowHotkey::Screenshot:
      captures_.Screenshot(display_);
      break;
    case WindowHotkey::SoundCapture:
      // A speaker that was closed while the game waited for a key must be open again first, or
      // ToggleSound refuses to start.
      WakeSpeaker();
      captures_.ToggleSound();
      break;
    case WindowHotkey::PictureCapture:
      captures_.TogglePicture(display_, NowUs());
      break;
    case WindowHotkey::Pause:
      TogglePause();
      break;
    case WindowHotkey::None:
      break;
  }
}

// Cases that return are dealt with here, while those that break go on to the video part, whose
// failure ends the run with status 1.
void WindowHost::HandleEvent(const SDL_Event& event, KeyBuffer& keys) {
  switch (event.type) {
    case SDL_QUIT:
      throw ProgramEnd{0};
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_CLOSE) throw ProgramEnd{0};
      break;
    case SDL_KEYDOWN:
      HandleKeyDown(event.key, keys);
      return;
    case SDL_TEXTINPUT:
      if (swallowText_) {
        swallowText_ = false;
        return;
      }
      for (const char* byte = event.text.text; *byte != '\0'; ++byte) {
        TypeKey(TranslateTextByte(*byte), keys);
      }
      return;
    case SDL_SYSWMEVENT:
      // Destroyed from outside: the run ends as after a close.
      if (IsXWindowDestroyed(event)) throw ProgramEnd{0};
      return;
    default:
      break;
  }
  std::string error;
  if (!video_.HandleEvent(event, error)) {
    std::fprintf(stderr, "prismatollo: %s; try %s\n", error.c_str(),
                 HostChoice(HostKind::Headless).c_str());
    throw ProgramEnd{1};
  }
}

// The length of a pause is added to pausedUs_ only when it ends: paused at 5 s and resumed at 8 s
// adds 3 s, by which WaitUntil then moves its deadlines on the real clock.
void WindowHost::TogglePause() {
  paused_ = !paused_;
  if (paused_) {
    pauseStartUs_ = clock_.ElapsedUs();
  } else {
    pausedUs_ += clock_.ElapsedUs() - pauseStartUs_;
  }
  speaker_.SetPaused(paused_);
  ShowTitle();
}

void WindowHost::PumpInput(KeyBuffer& keys) {
  keys_ = &keys;
  // Settling comes before the pump, since a newly typed key would hide that the buffer had become
  // one shorter. AboutToRead comes after it, so that the size it remembers includes the new keys.
  record_.Settle(keys);
  PumpEvents(keys);
  record_.AboutToRead(keys, NowUs());
}

void WindowHost::PumpEvents(KeyBuffer& keys) {
  SDL_Event event;
  while (SDL_PollEvent(&event) != 0) HandleEvent(event, keys);
  if (XWindowGone()) throw ProgramEnd{0};
  EndRunOnStopSignal();
  ServiceTimers();
  if (paused_) WhilePaused(keys);
}

// The virtual PC stands still: nothing returns to the game, keys typed
// wait in the buffer, and the host sleeps until an event or a timer.
void WindowHost::WhilePaused(KeyBuffer& keys) {
  while (paused_) {
    if (display_ != nullptr && video_.FrameWaiting(*display_)) video_.Present(*display_);
    const std::int64_t nowUs = clock_.ElapsedUs();
    // Timers are points on the real clock but Wait takes a duration, so the present time is taken
    // off, except from kNoTime, which is passed on as it is.
    const std::int64_t wakeUs = NextTimerUs(nowUs);
    events_.Wait(wakeUs == kNoTime ? kNoTime : wakeUs - nowUs);
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) HandleEvent(event, keys);
    if (XWindowGone()) throw ProgramEnd{0};
    EndRunOnStopSignal();
    ServiceTimers();
  }
}

std::int64_t WindowHost::NextTimerUs(std::int64_t nowRealUs) const {
  // A sound capture asks for no wake-ups during a pause, but a title note still runs out then.
  // With a note ending at 10.1 s and the sound due at 10.25 s, this gives 10.1 s.
  return std::min(titleNoteUntilUs_, paused_ ? kNoTime : captures_.NextServiceUs(nowRealUs));
}

void WindowHost::ServiceTimers() {
  if (titleNoteUntilUs_ != kNoTime && clock_.ElapsedUs() >= titleNoteUntilUs_) {
    titleNote_.clear();
    titleNoteUntilUs_ = kNoTime;
    ShowTitle();
  }
  captures_.Service(display_, NowUs());
}

// A new note replaces the one on show and starts its two seconds afresh.
void WindowHost::Note(const std::string& line, NoteTo where) {
  if (where == NoteTo::StandardError) std::fprintf(stderr, "prismatollo: %s\n", line.c_str());
  titleNote_ = line;
  titleNoteUntilUs_ = clock_.ElapsedUs() + kTitleNoteUs;
  ShowTitle();
}

void WindowHost::ShowTitle() {
  std::string title = kWindowTitle;
  if (paused_) title += " - Paused";
  if (!titleNote_.empty()) title += " - " + titleNote_;
  video_.SetTitle(title);
}

}  // namespace prismatollo
