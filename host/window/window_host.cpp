#include "host/window/window_host.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <span>
#include <string_view>
#include <thread>

#include "host/common/signals.h"
#include "host/window/window_clock.h"
#include "host/window/window_keys.h"
#include "host/window/window_sdl.h"
#include "host/window/window_speaker.h"
#include "host/window/window_trace.h"
#include "host/window/window_video.h"
#include "host/window/window_x11.h"
#include "platform/runtime.h"

namespace prismatollo {

namespace {

// The longest sleep while nothing changes: input still wakes it at once,
// and a stop signal is seen within this time even if it wakes nothing.
constexpr std::int64_t kIdleBlockUs = 50'000;
constexpr int kHundredthsPerSecond = 100;
constexpr int kSecondsPerMinute = 60;
constexpr int kMinutesPerHour = 60;

// SDL falls back to drivers that show nothing when it finds no screen;
// they count only when asked for by name (SDL_VIDEODRIVER).
bool IsScreenDriver(const char* driver) {
  if (driver == nullptr) return false;
  const std::string_view name(driver);
  if (name != "offscreen" && name != "dummy") return true;
  const char* wanted = SDL_getenv("SDL_VIDEODRIVER");
  return wanted != nullptr && name == wanted;
}

// The event loop: the platform's waits, the keyboard and the window's
// events, with the picture and the speaker in their own parts.
class WindowHost final : public ProgramHost {
 public:
  WindowHost() : video_(clock_, trace_) {}
  ~WindowHost() override = default;

  bool Open(const WindowOptions& options, std::string& error);

  std::int64_t NowUs() override { return clock_.ElapsedUs(); }
  std::int64_t TimeOfDayHundredths() override;
  void PumpInput(KeyBuffer& keys) override;
  void WaitUntil(std::int64_t untilUs, const Display& display, KeyBuffer& keys) override;
  void Idle(const Display& display, KeyBuffer& keys) override;
  void PlayTones(std::span<const Tone> tones, const Display& display, KeyBuffer& keys) override;
  void Shutdown(const Display& display) override;

 private:
  void OpenSpeakerOnce();
  void HandleEvent(const SDL_Event& event, KeyBuffer& keys);
  void HandleKeyDown(const SDL_KeyboardEvent& key, KeyBuffer& keys);
  void TypeKey(KeyString key, KeyBuffer& keys);
  // Sleeps up to `durationUs`, waking early for input.
  void Sleep(std::int64_t durationUs);

  RunClock clock_;
  WindowTrace trace_;
  SdlLibrary sdl_;
  SpeakerOutput speaker_;
  WindowVideo video_;
  bool speakerWanted_ = false;  // opened after the first frame, off the start-up path
};

bool WindowHost::Open(const WindowOptions& options, std::string& error) {
  if (!options.traceFile.empty() && !trace_.Open(options.traceFile, clock_.StartEpochUs(), error)) {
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
  if (!video_.Open(options.fullscreen, error)) return false;

  // Characters come as text, as typed with the keyboard's own layout.
  SDL_StartTextInput();
  speakerWanted_ = !options.mute;
  return true;
}

void WindowHost::OpenSpeakerOnce() {
  if (!speakerWanted_) return;
  speakerWanted_ = false;
  std::string audioError;
  if (!speaker_.Open(audioError)) {
    std::fprintf(stderr, "prismatollo: no audio device (%s); sound is off\n", audioError.c_str());
  }
}

std::int64_t WindowHost::TimeOfDayHundredths() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&seconds, &local);
  const auto milliseconds =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  const std::int64_t secondsOfDay =
      (static_cast<std::int64_t>(local.tm_hour) * kMinutesPerHour + local.tm_min) *
          kSecondsPerMinute +
      local.tm_sec;
  return secondsOfDay * kHundredthsPerSecond + milliseconds / 10;
}

void WindowHost::TypeKey(KeyString key, KeyBuffer& keys) {
  if (key.empty()) return;
  trace_.Key(NowUs());
  keys.Push(key);  // a full buffer drops it, as the BIOS does
}

void WindowHost::HandleKeyDown(const SDL_KeyboardEvent& key, KeyBuffer& keys) {
  const SDL_Keycode code = key.keysym.sym;
  const std::uint16_t modifiers = key.keysym.mod;
  if (IsFullscreenToggle(code, modifiers)) {
    if (key.repeat == 0) video_.ToggleFullscreen();
    return;
  }
  TypeKey(TranslateKeyDown(code, modifiers), keys);
}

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
    std::fprintf(stderr, "prismatollo: %s; try --host headless\n", error.c_str());
    throw ProgramEnd{1};
  }
}

void WindowHost::PumpInput(KeyBuffer& keys) {
  SDL_Event event;
  while (SDL_PollEvent(&event) != 0) HandleEvent(event, keys);
  if (XWindowGone()) throw ProgramEnd{0};
  EndRunOnStopSignal();
}

void WindowHost::Sleep(std::int64_t durationUs) {
  if (durationUs <= 0) return;
  if (durationUs >= kMicrosecondsPerMillisecond) {
    SDL_WaitEventTimeout(nullptr, static_cast<int>(durationUs / kMicrosecondsPerMillisecond));
  } else {
    std::this_thread::sleep_for(std::chrono::microseconds(durationUs));
  }
}

void WindowHost::WaitUntil(std::int64_t untilUs, const Display& display, KeyBuffer& keys) {
  trace_.Wait("wait", NowUs(), untilUs);
  for (;;) {
    PumpInput(keys);
    video_.PresentIfDue(display, untilUs);
    if (speakerWanted_ && video_.framePresented()) OpenSpeakerOnce();
    const std::int64_t nowUs = NowUs();
    if (nowUs >= untilUs) return;
    const std::int64_t wakeUs = std::min(untilUs, video_.NextPresentTime(display, nowUs, untilUs));
    Sleep(std::min(wakeUs - nowUs, kIdleBlockUs));
  }
}

void WindowHost::Idle(const Display& display, KeyBuffer& keys) {
  PumpInput(keys);
  if (!keys.empty()) return;
  video_.PresentIfDue(display, kNoTime);
  if (speakerWanted_ && video_.framePresented()) OpenSpeakerOnce();
  const std::int64_t nowUs = NowUs();
  const std::int64_t dueUs = video_.NextPresentTime(display, nowUs, kNoTime);
  const std::int64_t waitUs = dueUs == kNoTime ? kIdleBlockUs : dueUs - nowUs;
  trace_.Idle(nowUs);
  Sleep(std::min(waitUs, kIdleBlockUs));
  PumpInput(keys);
}

void WindowHost::PlayTones(std::span<const Tone> tones, const Display& display, KeyBuffer& keys) {
  OpenSpeakerOnce();  // music before any frame: the sound cannot wait
  std::int64_t totalUs = 0;
  for (const Tone& tone : tones) totalUs += std::max<std::int64_t>(tone.durationUs, 0);
  const std::int64_t startUs = NowUs();
  // Silent or not, the music takes the same time.
  const std::int64_t endUs = startUs + totalUs + speaker_.latencyUs();
  trace_.Wait("tones", startUs, endUs);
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
  speaker_.Stop();
  if (video_.FrameWaiting(display)) video_.Present(display);
}

}  // namespace

std::unique_ptr<ProgramHost> OpenWindowHost(const WindowOptions& options, std::string& error) {
  auto host = std::make_unique<WindowHost>();
  if (!host->Open(options, error)) return nullptr;
  return host;
}

HostOpening OpenWindow(const Options& options, RunOutputs& outputs) {
  (void)outputs;
  WindowOptions windowOptions;
  windowOptions.fullscreen = options.fullscreen;
  windowOptions.mute = options.mute;
  windowOptions.traceFile = options.trace;
  std::string error;
  HostOpening opening{OpenWindowHost(windowOptions, error), {}};
  if (opening.host == nullptr) opening.reason = error.empty() ? "no display available" : error;
  return opening;
}

}  // namespace prismatollo
