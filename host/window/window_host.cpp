#include "host/window/window_host.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <span>
#include <string_view>

#include "host/common/run_outputs.h"
#include "host/common/wall_clock.h"
#include "host/window/window_loop.h"
#include "host/window/window_sdl.h"
#include "host/window/window_settings.h"
#include "host/window/window_x11.h"
#include "platform/time_units.h"

namespace prismatollo {

namespace {

// How long the speaker stays open after the last music while the game
// waits for a key.
constexpr std::int64_t kSpeakerRestAfterUs = kMicrosecondsPerSecond;

// SDL falls back to drivers that show nothing when it finds no screen;
// they count only when asked for by name (SDL_VIDEODRIVER).
bool IsScreenDriver(const char* driver) {
  if (driver == nullptr) return false;
  const std::string_view name(driver);
  if (name != "offscreen" && name != "dummy") return true;
  const char* wanted = SDL_getenv("SDL_VIDEODRIVER");
  return wanted != nullptr && name == wanted;
}

}  // namespace

bool WindowHost::Open(const Options& options, RunOutputs& outputs, std::string& error) {
  if (!options.trace.empty() && !trace_.Open(options.trace, clock_.StartEpochUs(), error)) {
    return false;
  }
  // The program catches SIGINT and SIGTERM itself; SDL must not turn them
  // into a quit event of its own.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_RENDER_VSYNC, "1");
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  bool started = false;
  {
    const QuietStandardError quiet;  // a missing Wayland socket is no news
    InstallXErrorFilter();
    started = sdl_.Start(SDL_INIT_VIDEO);
  }
  if (!started) {
    error = std::string("no display available (") + SDL_GetError() + ")";
    return false;
  }
  if (!IsScreenDriver(SDL_GetCurrentVideoDriver())) {
    error = "no display available (no X11 or Wayland display)";
    return false;
  }
  settingsPath_ = WindowSettingsPath();
  std::string warning;
  const WindowSettings remembered = LoadWindowSettings(settingsPath_, warning);
  if (!warning.empty()) std::fprintf(stderr, "prismatollo: %s\n", warning.c_str());
  // --scale wins over the remembered size, --fullscreen over a window.
  const PixelSize size = options.scale > 0
                             ? PixelSize{kMaxWidth * options.scale, kMaxHeight * options.scale}
                             : PixelSize{remembered.width, remembered.height};
  if (!video_.Open(options.fullscreen || remembered.fullscreen, size, error)) return false;
  if (options.scale > 0 && video_.windowedSize() != size) TellFittedScale(options.scale);
  events_.Attach(video_.window());
  captures_.SetFolder(options.captureDir);
  startHundredths_ = LocalTimeOfDayHundredths();
  if (!options.record.empty() &&
      !record_.Open(options.record, startHundredths_, options.countUs, error)) {
    outputs.Failed(error);  // the run goes on, and ends with status 1
  }
  error.clear();
  std::string gifError;
  if (!options.gif.empty() && !runGif_.Open(options.gif, gifError)) {
    outputs.Failed(gifError);  // the run goes on, and ends with status 1
  }

  // Characters come as text, as typed with the keyboard's own layout.
  SDL_StartTextInput();
  volume_ = options.volume;
  speakerWanted_ = !options.mute && options.volume > 0;
  return true;
}

void WindowHost::TellFittedScale(int scale) const {
  const PixelSize room = video_.usableArea();
  const PixelSize fitted = video_.windowedSize();
  std::string chosen = std::to_string(fitted.width) + "x" + std::to_string(fitted.height);
  if (fitted.width % kWindowScaleSize.width == 0 &&
      fitted.width / kWindowScaleSize.width * kWindowScaleSize.height == fitted.height) {
    chosen += " (--scale " + std::to_string(fitted.width / kWindowScaleSize.width) + ")";
  }
  std::fprintf(stderr,
               "prismatollo: --scale %d does not fit on the %dx%d screen: the window opens at %s\n",
               scale, room.width, room.height, chosen.c_str());
}

void WindowHost::OpenSpeakerOnce() {
  if (!speakerWanted_) return;
  speakerWanted_ = false;
  std::string audioError;
  if (!speaker_.Open(volume_, audioError)) {
    std::fprintf(stderr, "prismatollo: no audio device (%s); sound is off\n", audioError.c_str());
  }
  if (paused_) speaker_.SetPaused(true);
}

void WindowHost::WakeSpeaker() {
  if (!speakerResting_) return;
  speakerResting_ = false;
  std::string audioError;
  if (speaker_.Open(volume_, audioError) && paused_) speaker_.SetPaused(true);
}

std::int64_t WindowHost::RestSpeaker(std::int64_t nowRealUs) {
  if (!speaker_.open() || captures_.capturingSound()) return kNoTime;
  if (nowRealUs < speakerQuietFromUs_) return speakerQuietFromUs_;
  speaker_.Close();
  speakerResting_ = true;
  trace_.Rest(NowUs());
  return kNoTime;
}

// The virtual PC's clock: the time of day when the run began, moved on by
// the run's time (which stands still while paused), so that a recorded
// session replays to the same clock readings.
std::int64_t WindowHost::TimeOfDayHundredths() {
  const std::int64_t nowUs = NowUs();
  if (keys_ != nullptr) record_.ClockRead(*keys_, nowUs);
  return TimeOfDayHundredthsAfter(startHundredths_, nowUs);
}

void WindowHost::Step(const Display& display, std::int64_t untilRealUs, StepFor what) {
  const bool forKey = what == StepFor::Key;
  display_ = &display;
  video_.PresentIfDue(display, untilRealUs);
  if (runGif_.isOpen()) runGif_.AddFrame(display, NowUs());
  if (speakerWanted_ && video_.framePresented()) OpenSpeakerOnce();
  const std::int64_t nowUs = clock_.ElapsedUs();
  if (nowUs >= untilRealUs) return;
  const std::int64_t restUs = forKey ? RestSpeaker(nowUs) : kNoTime;
  const std::int64_t wakeUs = std::min({untilRealUs, NextTimerUs(nowUs), restUs,
                                        video_.NextPresentTime(display, nowUs, untilRealUs)});
  if (forKey && !video_.FrameWaiting(display)) trace_.Idle(NowUs());
  events_.Wait(wakeUs == kNoTime ? kNoTime : wakeUs - nowUs);
}

void WindowHost::WaitUntil(std::int64_t untilUs, const Display& display, KeyBuffer& keys) {
  display_ = &display;
  record_.Settle(keys);
  trace_.Wait("wait", NowUs(), untilUs);
  for (;;) {
    PumpEvents(keys);
    if (NowUs() >= untilUs) {
      video_.PresentIfDue(display, untilUs + pausedUs_);
      return;
    }
    Step(display, untilUs + pausedUs_);
  }
}

void WindowHost::Idle(const Display& display, KeyBuffer& keys) {
  display_ = &display;
  record_.Settle(keys);
  PumpEvents(keys);
  if (!keys.empty()) return;
  // Nothing is due but what the picture and the timers need: without
  // them this sleeps until an event comes.
  Step(display, kNoTime, StepFor::Key);
  PumpEvents(keys);
}

void WindowHost::PlayTones(std::span<const Tone> tones, const Display& display, KeyBuffer& keys) {
  record_.Settle(keys);
  OpenSpeakerOnce();  // music before any frame: the sound cannot wait
  WakeSpeaker();
  const std::int64_t totalUs = TotalDurationUs(tones);
  const std::int64_t startUs = NowUs();
  // Silent or not, the music takes the same time.
  const std::int64_t endUs = startUs + totalUs + speaker_.latencyUs();
  trace_.Wait("tones", startUs, endUs);
  speakerQuietFromUs_ = clock_.ElapsedUs() + (endUs - startUs) + kSpeakerRestAfterUs;
  if (speaker_.open()) {
    std::span<const Tone> waiting = tones;
    waiting = waiting.subspan(speaker_.Queue(waiting));
    while (!waiting.empty()) {
      // More tones than the queue holds: hand over the rest as room frees.
      WaitUntil(NowUs() + video_.framePeriodUs(), display, keys);
      waiting = waiting.subspan(speaker_.Queue(waiting));
    }
  }
  WaitUntil(endUs, display, keys);
}

void WindowHost::Shutdown(const Display& display) {
  if (keys_ != nullptr) record_.Settle(*keys_);
  speaker_.Stop();
  if (video_.FrameWaiting(display)) video_.Present(display);
  if (runGif_.isOpen()) runGif_.AddFrame(display, NowUs());
}

void WindowHost::Finish(RunOutputs& outputs) {
  captures_.FinishAll();
  std::string error;
  if (runGif_.isOpen() && !runGif_.Close(error)) outputs.Failed(error);
  if (record_.isOpen() && !record_.Close(error)) outputs.Failed(error);
  trace_.End(NowUs());
}

HostOpening OpenWindow(const Options& options, RunOutputs& outputs) {
  auto host = std::make_unique<WindowHost>();
  std::string error;
  if (!host->Open(options, outputs, error)) {
    return {nullptr, error.empty() ? "no display available" : error};
  }
  return {std::move(host), {}};
}

}  // namespace prismatollo
