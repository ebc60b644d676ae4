// The window host's own parts, shared by its two files: window_host.cpp
// (opening, the platform's waits, the end of the run) and window_events.cpp
// (the window's events, the keyboard and its hotkeys, pause, the title).
// Nothing outside host/window/ includes it.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <span>
#include <string>

#include "host/common/gif_recorder.h"
#include "host/common/run_clock.h"
#include "host/common/sdl_speaker.h"
#include "host/window/window_host.h"
#include "host/window/window_hotkey_captures.h"
#include "host/window/window_key_record.h"
#include "host/window/window_keys.h"
#include "host/window/window_sdl.h"
#include "host/window/window_settings.h"
#include "host/window/window_trace.h"
#include "host/window/window_video.h"
#include "host/window/window_wait.h"

namespace prismatollo {

// The event loop: the platform's waits, the keyboard and the window's
// events, with the picture, the speaker and the captures in their own
// parts. Two clocks: the real one, which the picture keeps its pace by,
// and the virtual PC's, which stands still while the game is paused.
class WindowHost final : public ProgramHost {
 public:
  WindowHost()
      : video_(clock_, trace_),
        captures_(speaker_, [this](const std::string& line, NoteTo where) { Note(line, where); }) {}
  // The window's size and fullscreen choice are kept for the next run.
  ~WindowHost() override {
    if (video_.window() != nullptr) {
      const PixelSize size = video_.windowedSize();
      SaveWindowSettings(settingsPath_, {size.width, size.height, video_.fullscreen()});
    }
  }

  bool Open(const Options& options, RunOutputs& outputs, std::string& error);

  std::int64_t NowUs() override { return clock_.ElapsedUs() - pausedUs_; }
  std::int64_t TimeOfDayHundredths() override;
  void PumpInput(KeyBuffer& keys) override;
  void WaitUntil(std::int64_t untilUs, const Display& display, KeyBuffer& keys) override;
  void Idle(const Display& display, KeyBuffer& keys) override;
  void PlayTones(std::span<const Tone> tones, const Display& display, KeyBuffer& keys) override;
  void Shutdown(const Display& display) override;
  void Finish(RunOutputs& outputs) override;

 private:
  // One line on standard error: --scale `scale` was more than the screen
  // holds, and the size chosen instead.
  void TellFittedScale(int scale) const;
  void OpenSpeakerOnce();
  void WakeSpeaker();
  // In a key wait: rests the speaker once it has been quiet a while; the
  // time it will, or kNoTime.
  std::int64_t RestSpeaker(std::int64_t nowRealUs);
  // Takes the window's events; the platform's PumpInput adds the record.
  void PumpEvents(KeyBuffer& keys);
  void HandleEvent(const SDL_Event& event, KeyBuffer& keys);
  void HandleKeyDown(const SDL_KeyboardEvent& key, KeyBuffer& keys);
  void HandleHotkey(WindowHotkey hotkey);
  void TypeKey(KeyString key, KeyBuffer& keys);
  void TogglePause();
  void WhilePaused(KeyBuffer& keys);
  // What a step waits for: a time, or a key (traced once the picture is
  // shown, and the speaker may rest).
  enum class StepFor { Time, Key };
  // Shows what is due, moves the captures on, and sleeps until the
  // earliest of `untilRealUs`, the next frame and the next timer.
  void Step(const Display& display, std::int64_t untilRealUs, StepFor what = StepFor::Time);
  std::int64_t NextTimerUs(std::int64_t nowRealUs) const;
  void ServiceTimers();
  void Note(const std::string& line, NoteTo where);
  void ShowTitle();

  RunClock clock_;
  WindowTrace trace_;
  SdlLibrary sdl_;
  SdlSpeaker speaker_;
  WindowVideo video_;
  EventWait events_;
  HotkeyCaptures captures_;
  GifRecorder runGif_;                // --gif: the whole run
  WindowKeyRecord record_;            // --record
  const KeyBuffer* keys_ = nullptr;   // the buffer of the last call, to settle the record
  std::int64_t startHundredths_ = 0;  // the time of day when the run began
  std::string settingsPath_;          // what the window remembers between runs
  const Display* display_ = nullptr;  // the display of the last wait, for the captures
  bool speakerWanted_ = false;        // opened after the first frame, off the start-up path
  // The device is given back while the game waits for a key in silence,
  // so that its thread does not wake the process; music opens it again.
  bool speakerResting_ = false;
  std::int64_t speakerQuietFromUs_ = 0;  // real time: the last music has ended by then
  int volume_ = 100;
  bool paused_ = false;
  std::int64_t pausedUs_ = 0;      // real time spent paused so far
  std::int64_t pauseStartUs_ = 0;  // real time the pause began
  bool swallowText_ = false;       // the text of a hotkey's key press is no key
  std::string titleNote_;          // shown after the name for a while
  std::int64_t titleNoteUntilUs_ = kNoTime;
};

}  // namespace prismatollo
