#include "host/window/window_host.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <limits>
#include <span>
#include <string_view>
#include <thread>

#include "host/common/picture_argb.h"
#include "host/common/picture_resample.h"
#include "host/common/picture_scaler.h"
#include "host/common/signals.h"
#include "host/common/speaker_synth.h"
#include "host/window/window_keys.h"
#include "host/window/window_x11.h"
#include "platform/runtime.h"

namespace prismatollo {

namespace {

constexpr char kWindowTitle[] = "Prismatollo";
constexpr std::int64_t kMicrosecondsPerMillisecond = 1000;
constexpr std::int64_t kMicrosecondsPerSecond = 1'000'000;
constexpr int kDefaultRefreshHz = 60;
// The longest sleep while nothing changes: input still wakes it at once,
// and a stop signal is seen within this time even if it wakes nothing.
constexpr std::int64_t kIdleBlockUs = 50'000;
// A present inside a short wait needs this much room beyond its own cost,
// so that a Delay does not run long.
constexpr std::int64_t kPresentMarginUs = 500;
// A picture kept back by short waits for this many refreshes is shown anyway.
constexpr int kStaleFrames = 3;
constexpr int kFallbackMaxTextureSide = 4096;
constexpr std::int64_t kNoTime = std::numeric_limits<std::int64_t>::max();
// Room for every mode the display has: 640 x 480 at most.
constexpr int kStreamWidth = kMaxWidth;
constexpr int kStreamHeight = kMaxHeight;
constexpr int kHundredthsPerSecond = 100;
constexpr int kSecondsPerMinute = 60;
constexpr int kMinutesPerHour = 60;

struct WindowDeleter {
  void operator()(SDL_Window* window) const { SDL_DestroyWindow(window); }
};
struct RendererDeleter {
  void operator()(SDL_Renderer* renderer) const { SDL_DestroyRenderer(renderer); }
};
struct TextureDeleter {
  void operator()(SDL_Texture* texture) const { SDL_DestroyTexture(texture); }
};
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using WindowPtr = std::unique_ptr<SDL_Window, WindowDeleter>;
using RendererPtr = std::unique_ptr<SDL_Renderer, RendererDeleter>;
using TexturePtr = std::unique_ptr<SDL_Texture, TextureDeleter>;
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// SDL_Init paired with SDL_Quit.
class SdlLibrary {
 public:
  SdlLibrary() = default;
  SdlLibrary(const SdlLibrary&) = delete;
  SdlLibrary& operator=(const SdlLibrary&) = delete;
  ~SdlLibrary() {
    if (started_) SDL_Quit();
  }
  bool Start(Uint32 subsystems) {
    started_ = true;  // SDL_Quit is safe after a failed SDL_Init too
    return SDL_Init(subsystems) == 0;
  }

 private:
  bool started_ = false;
};

// Sends standard error to /dev/null for a while: the sound libraries
// report a missing sound card there in many lines of their own, and one
// line of ours says it instead.
class QuietStandardError {
 public:
  QuietStandardError() {
    std::fflush(stderr);
    saved_ = dup(STDERR_FILENO);
    const int sink = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && sink >= 0) dup2(sink, STDERR_FILENO);
    if (sink >= 0) close(sink);
  }
  QuietStandardError(const QuietStandardError&) = delete;
  QuietStandardError& operator=(const QuietStandardError&) = delete;
  ~QuietStandardError() {
    std::fflush(stderr);
    if (saved_ >= 0) {
      dup2(saved_, STDERR_FILENO);
      close(saved_);
    }
  }

 private:
  int saved_ = -1;
};

// A tone handed over waits up to one buffer for the callback, then plays
// after the buffer ahead of it.
constexpr std::int64_t OutputLatency_us(int bufferSamples, int sampleRateHz) {
  return 2 * static_cast<std::int64_t>(bufferSamples) * kMicrosecondsPerSecond /
         std::max(sampleRateHz, 1);
}

// The audio device and the synthesizer its callback runs. The device is
// closed before the synthesizer goes away.
class SpeakerOutput {
 public:
  SpeakerOutput() = default;
  SpeakerOutput(const SpeakerOutput&) = delete;
  SpeakerOutput& operator=(const SpeakerOutput&) = delete;
  ~SpeakerOutput() { Close(); }

  // False, with the reason in `error`, when there is no device to play on.
  bool Open(std::string& error) {
    const QuietStandardError quiet;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      error = SDL_GetError();
      return false;
    }
    SDL_AudioSpec wanted{};
    wanted.freq = kSpeakerSampleRateHz;
    wanted.format = AUDIO_F32SYS;
    wanted.channels = 1;
    wanted.samples = kSpeakerBufferSamples;
    wanted.callback = &SpeakerOutput::Callback;
    wanted.userdata = this;
    SDL_AudioSpec obtained{};
    device_ =
        SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained,
                            SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
    if (device_ == 0) {
      error = SDL_GetError();
      return false;
    }
    // The device starts paused, so the callback cannot run yet.
    synth_ = SpeakerSynth(obtained.freq);
    latencyUs_ = OutputLatency_us(obtained.samples, obtained.freq);
    SDL_PauseAudioDevice(device_, 0);
    return true;
  }

  bool open() const { return device_ != 0; }
  std::int64_t latency_us() const { return latencyUs_; }

  // Hands over as many tones as there is room for; returns how many.
  std::size_t Queue(std::span<const Tone> tones) {
    SDL_LockAudioDevice(device_);
    std::size_t taken = 0;
    while (taken < tones.size() && synth_.Queue(tones[taken])) ++taken;
    SDL_UnlockAudioDevice(device_);
    return taken;
  }

  void Stop() {
    if (device_ == 0) return;
    SDL_LockAudioDevice(device_);
    synth_.Stop();
    SDL_UnlockAudioDevice(device_);
  }

 private:
  static void Callback(void* userdata, Uint8* stream, int length) {
    auto* self = static_cast<SpeakerOutput*>(userdata);
    self->synth_.Render(std::span<float>(reinterpret_cast<float*>(stream),
                                         static_cast<std::size_t>(length) / sizeof(float)));
  }

  void Close() {
    if (device_ != 0) SDL_CloseAudioDevice(device_);
    device_ = 0;
  }

  SpeakerSynth synth_;
  SDL_AudioDeviceID device_ = 0;
  // Until a device says otherwise, the latency of the buffer asked for, so
  // that music keeps the same time with sound and without.
  std::int64_t latencyUs_ = OutputLatency_us(kSpeakerBufferSamples, kSpeakerSampleRateHz);
};

// SDL falls back to drivers that show nothing when it finds no screen;
// they count only when asked for by name (SDL_VIDEODRIVER).
bool IsScreenDriver(const char* driver) {
  if (driver == nullptr) return false;
  const std::string_view name(driver);
  if (name != "offscreen" && name != "dummy") return true;
  const char* wanted = SDL_getenv("SDL_VIDEODRIVER");
  return wanted != nullptr && name == wanted;
}

// Whether this process can reach a graphics device. Without one every
// OpenGL is a software rasteriser (Mesa's llvmpipe), which costs some
// 80 ms and 55 MiB of LLVM to start, where SDL's software renderer drawing
// straight into the window's shared memory costs almost nothing.
bool GpuDeviceReachable() {
#ifdef __linux__
  const char* forced = SDL_getenv("LIBGL_ALWAYS_SOFTWARE");
  if (forced != nullptr && *forced != '\0' && std::string_view(forced) != "0") return false;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error)) {
    const std::string name = entry.path().filename().string();
    if ((name.starts_with("renderD") || name.starts_with("card")) &&
        access(entry.path().c_str(), R_OK | W_OK) == 0) {
      return true;
    }
  }
  return access("/dev/nvidiactl", R_OK | W_OK) == 0;  // NVIDIA's own driver
#else
  return true;
#endif
}

bool SameFrame(const Frame& a, const Frame& b) {
  if (a.mode != b.mode || a.width != b.width || a.height != b.height) return false;
  if (a.palette != b.palette) return false;
  const std::size_t count = static_cast<std::size_t>(a.width) * static_cast<std::size_t>(a.height);
  if (a.pixels.size() < count || b.pixels.size() < count) return false;
  return std::memcmp(a.pixels.data(), b.pixels.data(), count) == 0;
}

class WindowHost final : public ProgramHost {
 public:
  WindowHost() = default;
  ~WindowHost() override = default;

  bool Open(const WindowOptions& options, std::string& error);

  std::int64_t NowUs() override;
  std::int64_t TimeOfDayHundredths() override;
  void PumpInput(KeyBuffer& keys) override;
  void WaitUntil(std::int64_t untilUs, const Display& display, KeyBuffer& keys) override;
  void Idle(const Display& display, KeyBuffer& keys) override;
  void PlayTones(std::span<const Tone> tones, const Display& display, KeyBuffer& keys) override;
  void Shutdown(const Display& display) override;

 private:
  bool CreateTextures(std::string& error);
  void OpenSpeakerOnce();
  void ReadRefreshRate();
  void HandleEvent(const SDL_Event& event, KeyBuffer& keys);
  void TypeKey(KeyString key, KeyBuffer& keys);
  void ToggleFullscreen();
  bool FrameWaiting(const Display& display) const;
  // When a present would be allowed, or kNoTime when none is wanted before
  // `deadline_us`.
  std::int64_t NextPresentTime(const Display& display, std::int64_t nowUs,
                               std::int64_t deadlineUs) const;
  void PresentIfDue(const Display& display, std::int64_t deadlineUs);
  void Present(const Display& display);
  void Upload(const Frame& frame);
  void Draw();
  // The software renderer's picture, filtered on the CPU to its final size.
  void DrawResampled(const ScalePlan& plan);
  // Sleeps up to `duration_us`, waking early for input.
  void Sleep(std::int64_t durationUs);
  // One line of the developer trace: a word, a time and maybe a number.
  void TraceLine(const char* what, std::int64_t timeUs, const std::uint64_t* value);
  // A wait that lasts from `fromUs` to `untilUs`.
  void TraceWait(const char* what, std::int64_t fromUs, std::int64_t untilUs);

  SdlLibrary sdl_;
  SpeakerOutput speaker_;
  WindowPtr window_;
  RendererPtr renderer_;
  TexturePtr stream_;        // the mode's pixels, 1:1
  TexturePtr intermediate_;  // whole-factor enlargement, nearest-neighbour
  PixelSize intermediateSize_{};
  bool resampleOnCpu_ = false;  // a software renderer: no texture filtering of its own
  TexturePtr picture_;          // the letterboxed picture at its final size
  PixelSize pictureSize_{};
  bool pictureStale_ = true;
  ResampleScratch resampleScratch_;
  bool speakerWanted_ = false;  // opened after the first frame, off the start-up path
  bool framePresented_ = false;
  bool targetsSupported_ = false;
  int maxTextureSide_ = kFallbackMaxTextureSide;
  FilePtr trace_;
  bool idleTraced_ = false;  // one "idle" line for each stretch of waiting for a key
  std::chrono::steady_clock::time_point start_;

  Frame rendered_;  // scratch for Display::Render
  Frame shown_;     // the picture in the stream texture
  ArgbPalette argb_{};
  PixelSize sourceSize_{kStreamWidth, kStreamHeight};
  std::uint64_t shownGeneration_ = 0;  // the display's generation() never is 0
  bool needsRedraw_ = true;            // exposed, resized, or the device was reset
  std::int64_t framePeriodUs_ = kMicrosecondsPerSecond / kDefaultRefreshHz;
  std::int64_t nextPresentUs_ = 0;
  std::int64_t lastPresentUs_ = 0;
  std::int64_t presentCostUs_ = 0;  // recent worst, decaying
};

bool WindowHost::Open(const WindowOptions& options, std::string& error) {
  start_ = std::chrono::steady_clock::now();
  if (!options.traceFile.empty()) {
    trace_.reset(std::fopen(options.traceFile.c_str(), "a"));
    if (trace_ == nullptr) {
      error = "prismatollo: cannot write the trace file " + options.traceFile + ": " +
              std::strerror(errno);
      return false;
    }
    const auto epochUs =
        std::chrono::duration_cast<std::chrono::microseconds>(start_.time_since_epoch()).count();
    std::fprintf(trace_.get(), "open %lld\n", static_cast<long long>(epochUs));
    std::fflush(trace_.get());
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
    error = std::string("prismatollo: no display available (") + SDL_GetError() +
            "); try --host headless";
    return false;
  }
  if (!IsScreenDriver(SDL_GetCurrentVideoDriver())) {
    error = "prismatollo: no display available (no X11 or Wayland display); try --host headless";
    return false;
  }

  SDL_Rect usable{};
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) {
    SDL_DisplayMode desktop{};
    if (SDL_GetDesktopDisplayMode(0, &desktop) == 0) usable = {0, 0, desktop.w, desktop.h};
  }
  const PixelSize size = InitialWindowSize({usable.w, usable.h});
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  window_.reset(SDL_CreateWindow(kWindowTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                 size.width, size.height, flags));
  if (window_ == nullptr) {
    error = std::string("prismatollo: no display available (") + SDL_GetError() +
            "); try --host headless";
    return false;
  }
  SDL_SetWindowMinimumSize(window_.get(), kWindowStepSize.width, kWindowStepSize.height);
  if (options.fullscreen) SDL_ShowCursor(SDL_DISABLE);

  if (!GpuDeviceReachable()) {
    // Ordinary priority: SDL_RENDER_DRIVER and SDL_FRAMEBUFFER_ACCELERATION
    // in the environment still decide.
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  }

  renderer_.reset(SDL_CreateRenderer(window_.get(), -1,
                                     SDL_RENDERER_PRESENTVSYNC | SDL_RENDERER_TARGETTEXTURE));
  if (renderer_ == nullptr) renderer_.reset(SDL_CreateRenderer(window_.get(), -1, 0));
  if (renderer_ == nullptr) {
    error = std::string("prismatollo: no display available (cannot draw in a window: ") +
            SDL_GetError() + "); try --host headless";
    return false;
  }
  // Only now: a renderer of another kind may have made the window anew.
  WatchXWindow(window_.get());
  if (!CreateTextures(error)) return false;
  ReadRefreshRate();
  if (trace_ != nullptr) {
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(renderer_.get(), &info);
    std::fprintf(trace_.get(), "renderer %s%s %lld us\n", info.name != nullptr ? info.name : "?",
                 (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0 ? " vsync" : "",
                 static_cast<long long>(framePeriodUs_));
    std::fflush(trace_.get());
  }

  // Characters come as text, as typed with the keyboard's own layout.
  SDL_StartTextInput();

  speakerWanted_ = !options.mute;

  // Show the window at once in the colour of an empty screen.
  SDL_SetRenderDrawColor(renderer_.get(), 0, 0, 0, SDL_ALPHA_OPAQUE);
  SDL_RenderClear(renderer_.get());
  SDL_RenderPresent(renderer_.get());
  return true;
}

bool WindowHost::CreateTextures(std::string& error) {
  intermediate_.reset();
  intermediateSize_ = {};
  picture_.reset();
  pictureSize_ = {};
  pictureStale_ = true;
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer_.get(), &info) == 0) {
    targetsSupported_ = (info.flags & SDL_RENDERER_TARGETTEXTURE) != 0;
    const int side = std::min(info.max_texture_width, info.max_texture_height);
    if (side > 0) maxTextureSide_ = side;
    resampleOnCpu_ = (info.flags & SDL_RENDERER_SOFTWARE) != 0 ||
                     (info.name != nullptr && std::string_view(info.name) == "software");
  }
  if (resampleOnCpu_) {
    // Filtered from the indexed pixels straight to the window's size: no
    // stream texture, and the picture texture comes with the first frame.
    stream_.reset();
    maxTextureSide_ = std::numeric_limits<int>::max();
    return true;
  }
  stream_.reset(SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_ARGB8888,
                                  SDL_TEXTUREACCESS_STREAMING, kStreamWidth, kStreamHeight));
  if (stream_ == nullptr) {
    error = std::string("prismatollo: no display available (cannot make a texture: ") +
            SDL_GetError() + "); try --host headless";
    return false;
  }
  SDL_SetTextureScaleMode(stream_.get(), SDL_ScaleModeNearest);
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

void WindowHost::ReadRefreshRate() {
  SDL_DisplayMode mode{};
  const int index = SDL_GetWindowDisplayIndex(window_.get());
  int refreshHz = kDefaultRefreshHz;
  if (index >= 0 && SDL_GetCurrentDisplayMode(index, &mode) == 0 && mode.refresh_rate > 0) {
    refreshHz = mode.refresh_rate;
  }
  framePeriodUs_ = kMicrosecondsPerSecond / refreshHz;
}

std::int64_t WindowHost::NowUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                               start_)
      .count();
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

void WindowHost::TraceLine(const char* what, std::int64_t timeUs, const std::uint64_t* value) {
  if (trace_ == nullptr) return;
  idleTraced_ = false;
  std::fprintf(trace_.get(), "%s %lld", what, static_cast<long long>(timeUs));
  if (value != nullptr) {
    std::fprintf(trace_.get(), " %llu", static_cast<unsigned long long>(*value));
  }
  std::fputc('\n', trace_.get());
  std::fflush(trace_.get());  // the run may end by a signal at any moment
}

void WindowHost::TraceWait(const char* what, std::int64_t fromUs, std::int64_t untilUs) {
  if (trace_ == nullptr) return;
  const auto until = static_cast<std::uint64_t>(std::max<std::int64_t>(untilUs, 0));
  TraceLine(what, fromUs, &until);
}

void WindowHost::TypeKey(KeyString key, KeyBuffer& keys) {
  if (key.empty()) return;
  TraceLine("key", NowUs(), nullptr);
  keys.Push(key);  // a full buffer drops it, as the BIOS does
}

void WindowHost::ToggleFullscreen() {
  const bool fullscreen = (SDL_GetWindowFlags(window_.get()) & SDL_WINDOW_FULLSCREEN) != 0;
  SDL_SetWindowFullscreen(window_.get(), fullscreen ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  SDL_ShowCursor(fullscreen ? SDL_ENABLE : SDL_DISABLE);
  needsRedraw_ = true;
}

void WindowHost::HandleEvent(const SDL_Event& event, KeyBuffer& keys) {
  switch (event.type) {
    case SDL_QUIT:
      throw ProgramEnd{0};
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          throw ProgramEnd{0};
        case SDL_WINDOWEVENT_DISPLAY_CHANGED:
          ReadRefreshRate();
          needsRedraw_ = true;
          break;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_RESIZED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_RESTORED:
          needsRedraw_ = true;
          break;
        default:
          break;
      }
      break;
    case SDL_KEYDOWN: {
      const SDL_Keycode key = event.key.keysym.sym;
      const std::uint16_t modifiers = event.key.keysym.mod;
      if (IsFullscreenToggle(key, modifiers)) {
        if (event.key.repeat == 0) ToggleFullscreen();
        break;
      }
      TypeKey(TranslateKeyDown(key, modifiers), keys);
      break;
    }
    case SDL_TEXTINPUT:
      for (const char* byte = event.text.text; *byte != '\0'; ++byte) {
        TypeKey(TranslateTextByte(*byte), keys);
      }
      break;
    case SDL_SYSWMEVENT:
      // Destroyed from outside: the run ends as after a close.
      if (IsXWindowDestroyed(event)) throw ProgramEnd{0};
      break;
    case SDL_RENDER_TARGETS_RESET:
      needsRedraw_ = true;
      break;
    case SDL_RENDER_DEVICE_RESET: {
      // Every texture is gone: make them again and upload the picture anew.
      std::string error;
      if (!CreateTextures(error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        throw ProgramEnd{1};
      }
      shownGeneration_ = 0;
      shown_.width = shown_.height = 0;
      needsRedraw_ = true;
      break;
    }
    default:
      break;
  }
}

void WindowHost::PumpInput(KeyBuffer& keys) {
  SDL_Event event;
  while (SDL_PollEvent(&event) != 0) HandleEvent(event, keys);
  if (XWindowGone()) throw ProgramEnd{0};
  EndRunOnStopSignal();
}

bool WindowHost::FrameWaiting(const Display& display) const {
  return needsRedraw_ || display.generation() != shownGeneration_;
}

std::int64_t WindowHost::NextPresentTime(const Display& display, std::int64_t nowUs,
                                         std::int64_t deadlineUs) const {
  if (!FrameWaiting(display)) return kNoTime;
  const std::int64_t due = std::max(nextPresentUs_, nowUs);
  const bool stale = nowUs - lastPresentUs_ >= kStaleFrames * framePeriodUs_;
  if (!stale && deadlineUs != kNoTime && deadlineUs - due < presentCostUs_ + kPresentMarginUs) {
    return kNoTime;  // no room before the deadline: the next wait shows it
  }
  return due;
}

void WindowHost::PresentIfDue(const Display& display, std::int64_t deadlineUs) {
  const std::int64_t nowUs = NowUs();
  const std::int64_t due = NextPresentTime(display, nowUs, deadlineUs);
  if (due != kNoTime && nowUs >= due) Present(display);
}

void WindowHost::Present(const Display& display) {
  const std::int64_t beginUs = NowUs();
  bool pictureChanged = false;
  const std::uint64_t generation = display.generation();
  if (generation != shownGeneration_) {
    display.Render(rendered_);
    // The game rewrites palette entries on every pass; only a real change
    // costs an upload and a present.
    if (!SameFrame(rendered_, shown_)) {
      std::swap(rendered_, shown_);
      pictureChanged = true;
    }
    shownGeneration_ = generation;
  }
  if (!pictureChanged && !needsRedraw_) return;
  if (pictureChanged) Upload(shown_);
  Draw();
  needsRedraw_ = false;

  const std::int64_t endUs = NowUs();
  presentCostUs_ = std::max(endUs - beginUs, presentCostUs_ - presentCostUs_ / 16);
  lastPresentUs_ = beginUs;
  framePresented_ = true;
  nextPresentUs_ = beginUs + framePeriodUs_;
  TraceLine("present", endUs, &generation);
}

void WindowHost::Upload(const Frame& frame) {
  sourceSize_ = {std::min(frame.width, kStreamWidth), std::min(frame.height, kStreamHeight)};
  if (sourceSize_.width <= 0 || sourceSize_.height <= 0) return;
  PaletteToArgb(frame.palette, argb_);
  if (resampleOnCpu_) {
    pictureStale_ = true;  // filtered when drawn, at the size of the moment
    return;
  }
  const SDL_Rect area{0, 0, sourceSize_.width, sourceSize_.height};
  void* pixels = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(stream_.get(), &area, &pixels, &pitch) != 0) return;
  const int pitchPixels = pitch / static_cast<int>(sizeof(std::uint32_t));
  const std::size_t length =
      static_cast<std::size_t>(pitchPixels) * static_cast<std::size_t>(sourceSize_.height - 1) +
      static_cast<std::size_t>(sourceSize_.width);
  ConvertFrameToArgb(frame, argb_,
                     std::span<std::uint32_t>(static_cast<std::uint32_t*>(pixels), length),
                     pitchPixels);
  SDL_UnlockTexture(stream_.get());
}

void WindowHost::Draw() {
  SDL_Renderer* renderer = renderer_.get();
  int outputWidth = 0;
  int outputHeight = 0;
  SDL_GetRendererOutputSize(renderer, &outputWidth, &outputHeight);
  const ScalePlan plan = PlanScaling(sourceSize_, {outputWidth, outputHeight}, maxTextureSide_);
  const SDL_Rect source{0, 0, sourceSize_.width, sourceSize_.height};
  const SDL_Rect picture{plan.picture.x, plan.picture.y, plan.picture.width, plan.picture.height};
  if (resampleOnCpu_) {
    DrawResampled(plan);
    return;
  }

  SDL_Texture* scaled = nullptr;
  if (targetsSupported_) {
    if (intermediate_ == nullptr || !(intermediateSize_ == plan.intermediate)) {
      intermediate_.reset(SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                            SDL_TEXTUREACCESS_TARGET, plan.intermediate.width,
                                            plan.intermediate.height));
      intermediateSize_ = plan.intermediate;
      if (intermediate_ != nullptr)
        SDL_SetTextureScaleMode(intermediate_.get(), SDL_ScaleModeLinear);
    }
    if (intermediate_ != nullptr && SDL_SetRenderTarget(renderer, intermediate_.get()) == 0) {
      SDL_RenderCopy(renderer, stream_.get(), &source, nullptr);
      SDL_SetRenderTarget(renderer, nullptr);
      scaled = intermediate_.get();
    }
  }
  SDL_SetRenderDrawColor(renderer, 0, 0, 0, SDL_ALPHA_OPAQUE);
  SDL_RenderClear(renderer);
  if (scaled != nullptr) {
    SDL_RenderCopy(renderer, scaled, nullptr, &picture);
  } else {
    SDL_RenderCopy(renderer, stream_.get(), &source, &picture);  // no target textures: plain
  }
  SDL_RenderPresent(renderer);
}

void WindowHost::DrawResampled(const ScalePlan& plan) {
  SDL_Renderer* renderer = renderer_.get();
  const PixelSize size{plan.picture.width, plan.picture.height};
  if (picture_ == nullptr || !(pictureSize_ == size)) {
    picture_.reset();
    if (size.width > 0 && size.height > 0) {
      picture_.reset(SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                       SDL_TEXTUREACCESS_STREAMING, size.width, size.height));
    }
    pictureSize_ = size;
    pictureStale_ = true;
  }
  if (picture_ != nullptr && pictureStale_ && shown_.width > 0 && shown_.height > 0) {
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(picture_.get(), nullptr, &pixels, &pitch) == 0) {
      const int pitchPixels = pitch / static_cast<int>(sizeof(std::uint32_t));
      const std::size_t length =
          static_cast<std::size_t>(pitchPixels) * static_cast<std::size_t>(size.height - 1) +
          static_cast<std::size_t>(size.width);
      ResampleFrameToArgb(shown_, argb_, plan,
                          std::span<std::uint32_t>(static_cast<std::uint32_t*>(pixels), length),
                          pitchPixels, resampleScratch_);
      SDL_UnlockTexture(picture_.get());
      pictureStale_ = false;
    }
  }
  SDL_SetRenderDrawColor(renderer, 0, 0, 0, SDL_ALPHA_OPAQUE);
  SDL_RenderClear(renderer);
  if (picture_ != nullptr && !pictureStale_) {
    const SDL_Rect picture{plan.picture.x, plan.picture.y, size.width, size.height};
    SDL_RenderCopy(renderer, picture_.get(), nullptr, &picture);
  }
  SDL_RenderPresent(renderer);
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
  TraceWait("wait", NowUs(), untilUs);
  for (;;) {
    PumpInput(keys);
    PresentIfDue(display, untilUs);
    if (speakerWanted_ && framePresented_) OpenSpeakerOnce();
    const std::int64_t nowUs = NowUs();
    if (nowUs >= untilUs) return;
    const std::int64_t wakeUs = std::min(untilUs, NextPresentTime(display, nowUs, untilUs));
    Sleep(std::min(wakeUs - nowUs, kIdleBlockUs));
  }
}

void WindowHost::Idle(const Display& display, KeyBuffer& keys) {
  PumpInput(keys);
  if (!keys.empty()) return;
  PresentIfDue(display, kNoTime);
  if (speakerWanted_ && framePresented_) OpenSpeakerOnce();
  const std::int64_t nowUs = NowUs();
  const std::int64_t dueUs = NextPresentTime(display, nowUs, kNoTime);
  const std::int64_t waitUs = dueUs == kNoTime ? kIdleBlockUs : dueUs - nowUs;
  if (!idleTraced_ && trace_ != nullptr) {
    TraceLine("idle", nowUs, nullptr);
    idleTraced_ = true;
  }
  Sleep(std::min(waitUs, kIdleBlockUs));
  PumpInput(keys);
}

void WindowHost::PlayTones(std::span<const Tone> tones, const Display& display, KeyBuffer& keys) {
  OpenSpeakerOnce();  // music before any frame: the sound cannot wait
  std::int64_t totalUs = 0;
  for (const Tone& tone : tones) totalUs += std::max<std::int64_t>(tone.durationUs, 0);
  const std::int64_t startUs = NowUs();
  // Silent or not, the music takes the same time.
  const std::int64_t endUs = startUs + totalUs + speaker_.latency_us();
  TraceWait("tones", startUs, endUs);
  if (speaker_.open()) {
    std::span<const Tone> waiting = tones;
    waiting = waiting.subspan(speaker_.Queue(waiting));
    while (!waiting.empty()) {
      // More tones than the queue holds: hand over the rest as room frees.
      WaitUntil(NowUs() + framePeriodUs_, display, keys);
      waiting = waiting.subspan(speaker_.Queue(waiting));
    }
  }
  WaitUntil(endUs, display, keys);
}

void WindowHost::Shutdown(const Display& display) {
  speaker_.Stop();
  if (FrameWaiting(display)) Present(display);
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
  if (opening.host == nullptr) {
    // The reason alone: the entry adds the program's name and the hint.
    constexpr std::string_view kPrefix = "prismatollo: ";
    constexpr std::string_view kHint = "; try --host headless";
    if (error.starts_with(kPrefix)) error.erase(0, kPrefix.size());
    if (error.ends_with(kHint)) error.erase(error.size() - kHint.size());
    opening.reason = error.empty() ? "no display available" : error;
  }
  return opening;
}

}  // namespace prismatollo
