/*
 * Opens the window and keeps the game's picture on it, scaled to whatever size the window has.
 * Open makes the window, then the renderer, then the textures; after that the loop asks
 * NextPresentTime how long it may sleep and calls PresentIfDue. Present renders a new generation
 * of the display, uploads it if it really differs, and draws. Two drawing paths exist: textures
 * scaled by the renderer, or filtering on the CPU when the renderer is SDL's software one. Events
 * mostly just set needsRedraw_, which makes the next Present draw even an unchanged picture.
 */
#include "host/window/window_video.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <limits>
#include <span>
#include <string_view>

#include "host/window/window_icon.h"
#include "host/window/window_x11.h"

namespace prismatollo {

namespace {

// Room for every mode the display has: 640 x 480 at most.
constexpr int kStreamWidth = kMaxWidth;
constexpr int kStreamHeight = kMaxHeight;
// How long a new window waits for the window manager to tell its frame,
// and how often it looks.
constexpr std::uint64_t kFrameWaitMs = 250;
constexpr std::uint32_t kFramePollMs = 2;

// Whether this process can reach a graphics device. Without one every
// OpenGL is a software rasteriser (Mesa's llvmpipe), which costs some
// 80 ms and 55 MiB of LLVM to start, where SDL's software renderer drawing
// straight into the window's shared memory costs almost nothing.
bool GpuDeviceReachable() {
#ifdef __linux__
  // Set to anything but empty or "0", this variable makes Mesa render in software even where a
  // device exists, so the device nodes need not be looked at.
  const char* forced = SDL_getenv("LIBGL_ALWAYS_SOFTWARE");
  if (forced != nullptr && *forced != '\0' && std::string_view(forced) != "0") return false;
  std::error_code error;
  // With the error code given, a missing /dev/dri yields an empty range, and the check falls
  // through to the NVIDIA node.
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

// Compares the cheap fields first and the pixels last. A buffer shorter than its stated size
// counts as different, which keeps memcmp inside both buffers.
bool SameFrame(const Frame& a, const Frame& b) {
  if (a.mode != b.mode || a.width != b.width || a.height != b.height) return false;
  if (a.palette != b.palette) return false;
  const std::size_t count = static_cast<std::size_t>(a.width) * static_cast<std::size_t>(a.height);
  if (a.pixels.size() < count || b.pixels.size() < count) return false;
  return std::memcmp(a.pixels.data(), b.pixels.data(), count) == 0;
}

// Where a texture's rows are: the span to write and the pitch in pixels.
std::span<std::uint32_t> TexturePixels(void* pixels, int pitch, PixelSize size, int& pitchPixels) {
  pitchPixels = pitch / static_cast<int>(sizeof(std::uint32_t));
  // The last row ends at the picture's width, not at the pitch, as the padding after it need not
  // exist. For 640 x 480 with a pitch of 2816 bytes, the pitch is 704 pixels and the length 704 *
  // 479 + 640 = 337,856. The height must be at least 1.
  const std::size_t length =
      static_cast<std::size_t>(pitchPixels) * static_cast<std::size_t>(size.height - 1) +
      static_cast<std::size_t>(size.width);
  return {static_cast<std::uint32_t*>(pixels), length};
}

}  // namespace

bool WindowVideo::Open(bool fullscreen, PixelSize wanted, std::string& error) {
  SDL_Rect usable{};
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) {
    SDL_DisplayMode desktop{};
    if (SDL_GetDesktopDisplayMode(0, &desktop) == 0) usable = {0, 0, desktop.w, desktop.h};
  }
  usableArea_ = {usable.w, usable.h};
  // A remembered size is fitted again, since the screen may be smaller than in the last run; a
  // zero side means that none was asked for.
  const PixelSize size = wanted.width > 0 && wanted.height > 0 ? FitWindowSize(wanted, usableArea_)
                                                               : InitialWindowSize(usableArea_);
  windowedSize_ = size;
  window_.reset(SDL_CreateWindow(kWindowTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                 size.width, size.height,
                                 SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI));
  if (window_ == nullptr) {
    error = std::string("no display available (") + SDL_GetError() + ")";
    return false;
  }
  FitInsideFrame();
  SDL_SetWindowMinimumSize(window_.get(), kWindowStepSize.width, kWindowStepSize.height);
  if (!CreateRenderer(error)) return false;
  // Only now: a renderer of another kind may have made the window anew.
  WatchXWindow(window_.get());
  if (fullscreen) SetFullscreen(true);
  ShowWindowIcon(window_.get());
  if (!CreateTextures(error)) return false;
  // Must come before the trace line below, which reports the pacer's period.
  ReadRefreshRate();
  if (trace_.on()) {
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(renderer_.get(), &info);
    trace_.Renderer(info.name, (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0, pacer_.periodUs());
  }

  // Show the window at once in the colour of an empty screen.
  SDL_SetRenderDrawColor(renderer_.get(), 0, 0, 0, SDL_ALPHA_OPAQUE);
  // Drawn directly and not through Present, so the pacer and framePresented_ do not count it as a
  // frame of the game.
  SDL_RenderClear(renderer_.get());
  SDL_RenderPresent(renderer_.get());
  return true;
}

// Shrinks the new window when it and its frame together would not fit the usable area. Without a
// window manager there is no frame to wait for.
void WindowVideo::FitInsideFrame() {
  // A window manager frames the window as it maps it, and says how thick
  // the frame is a moment later.
  if (!WindowManagerRunning(window_.get())) return;
  int top = 0, left = 0, bottom = 0, right = 0;
  const std::uint64_t giveUpMs = SDL_GetTicks64() + kFrameWaitMs;
  // Borders that are all zero mean that the frame is not known yet. Pumping events lets SDL
  // receive the news; the loop also ends when the size cannot be asked for or the time is up, and
  // the borders found so far are used.
  while (SDL_GetWindowBordersSize(window_.get(), &top, &left, &bottom, &right) == 0 &&
         top + left + bottom + right == 0 && SDL_GetTicks64() < giveUpMs) {
    SDL_PumpEvents();
    SDL_Delay(kFramePollMs);
  }
  // On a usable area of 1920 x 1040 with a title bar of 30 and other borders of 1, the room is
  // 1918 x 1009.
  const PixelSize room{usableArea_.width - left - right, usableArea_.height - top - bottom};
  const PixelSize fitted = FitWindowSize(windowedSize_, room);
  if (fitted == windowedSize_) return;
  windowedSize_ = fitted;
  SDL_SetWindowSize(window_.get(), fitted.width, fitted.height);
  SDL_SetWindowPosition(window_.get(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
}

bool WindowVideo::CreateRenderer(std::string& error) {
  // SDL reads these hints while creating a renderer, so they have to be set before the calls
  // below.
  if (!GpuDeviceReachable()) {
    // Ordinary priority: SDL_RENDER_DRIVER and SDL_FRAMEBUFFER_ACCELERATION
    // in the environment still decide.
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  }
  renderer_.reset(SDL_CreateRenderer(window_.get(), -1,
                                     SDL_RENDERER_PRESENTVSYNC | SDL_RENDERER_TARGETTEXTURE));
  // The second try asks for no features, so vsync and target textures may both be missing;
  // CreateTextures finds out whether targets can be used.
  if (renderer_ == nullptr) renderer_.reset(SDL_CreateRenderer(window_.get(), -1, 0));
  if (renderer_ == nullptr) {
    error = std::string("no display available (cannot draw in a window: ") + SDL_GetError() + ")";
    return false;
  }
  return true;
}

// Runs at opening and again after a device reset, so it drops what the old device held and marks
// the CPU picture stale. What the renderer can do is read anew each time, and decides which
// drawing path is taken.
bool WindowVideo::CreateTextures(std::string& error) {
  intermediate_.reset();
  intermediateSize_ = {};
  picture_.reset();
  pictureSize_ = {};
  pictureStale_ = true;
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer_.get(), &info) == 0) {
    targetsSupported_ = (info.flags & SDL_RENDERER_TARGETTEXTURE) != 0;
    const int side = std::min(info.max_texture_width, info.max_texture_height);
    // A renderer that reports 0 gives no limit, and the earlier value is kept.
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
    error = std::string("no display available (cannot make a texture: ") + SDL_GetError() + ")";
    return false;
  }
  // The stream is enlarged without blending, which keeps the pixels' edges hard; Draw smooths only
  // the second step, from the intermediate texture to the window.
  SDL_SetTextureScaleMode(stream_.get(), SDL_ScaleModeNearest);
  return true;
}

void WindowVideo::ReadRefreshRate() {
  SDL_DisplayMode mode{};
  const int index = SDL_GetWindowDisplayIndex(window_.get());
  int refreshHz = kDefaultRefreshHz;
  if (index >= 0 && SDL_GetCurrentDisplayMode(index, &mode) == 0 && mode.refresh_rate > 0) {
    refreshHz = mode.refresh_rate;
  }
  // Whole microseconds, rounded down: 60 Hz gives 16,666. SDL reports a rate of 0 when it does not
  // know it, and then the default stands.
  pacer_.SetPeriod(kMicrosecondsPerSecond / refreshHz);
}

void WindowVideo::SetTitle(const std::string& title) {
  SDL_SetWindowTitle(window_.get(), title.c_str());
}

void WindowVideo::SetFullscreen(bool fullscreen) {
  if (fullscreen == fullscreen_) return;
  SDL_Window* window = window_.get();
  // Decided on entering only, and remembered, so that leaving undoes the same method even if a
  // window manager has started or gone in between.
  if (fullscreen) fullscreenByWindowManager_ = WindowManagerRunning(window);
  if (fullscreenByWindowManager_) {
    SDL_SetWindowFullscreen(window, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  } else if (fullscreen) {
    // Nobody would honour the desktop's fullscreen request: the window
    // itself covers the screen.
    SDL_GetWindowPosition(window, &windowed_.x, &windowed_.y);
    SDL_GetWindowSize(window, &windowed_.w, &windowed_.h);
    SDL_Rect screen{};
    // Leaves before anything has changed on screen, with fullscreen_ still false, so a later call
    // can try again.
    if (SDL_GetDisplayBounds(std::max(SDL_GetWindowDisplayIndex(window), 0), &screen) != 0) return;
    SDL_SetWindowBordered(window, SDL_FALSE);
    SDL_SetWindowPosition(window, screen.x, screen.y);
    SDL_SetWindowSize(window, screen.w, screen.h);
    SDL_RaiseWindow(window);
  } else {
    SDL_SetWindowBordered(window, SDL_TRUE);
    SDL_SetWindowSize(window, windowed_.w, windowed_.h);
    SDL_SetWindowPosition(window, windowed_.x, windowed_.y);
  }
  fullscreen_ = fullscreen;
  SDL_ShowCursor(fullscreen ? SDL_DISABLE : SDL_ENABLE);
  needsRedraw_ = true;
}

bool WindowVideo::HandleEvent(const SDL_Event& event, std::string& error) {
  if (event.type == SDL_WINDOWEVENT) {
    switch (event.window.event) {
      case SDL_WINDOWEVENT_DISPLAY_CHANGED:
        ReadRefreshRate();
        needsRedraw_ = true;
        break;
      case SDL_WINDOWEVENT_RESIZED:
      case SDL_WINDOWEVENT_SIZE_CHANGED:
        // Fullscreen sizes are kept out of windowedSize_, which is what the window host saves for
        // the next run.
        if (!fullscreen_)
          SDL_GetWindowSize(window_.get(), &windowedSize_.width, &windowedSize_.height);
        needsRedraw_ = true;
        break;
      case SDL_WINDOWEVENT_EXPOSED:
      case SDL_WINDOWEVENT_SHOWN:
      case SDL_WINDOWEVENT_MAXIMIZED:
      case SDL_WINDOWEVENT_RESTORED:
        needsRedraw_ = true;
        break;
      default:
        break;
    }
  } else if (event.type == SDL_RENDER_TARGETS_RESET) {
    // Only the contents of target textures are lost, and Draw fills the intermediate one afresh
    // each time, so drawing again is enough.
    needsRedraw_ = true;
  } else if (event.type == SDL_RENDER_DEVICE_RESET) {
    // Every texture is gone: make them again and upload the picture anew.
    if (!CreateTextures(error)) return false;
    // Forgetting the generation makes Present render again, and the zero size makes SameFrame
    // fail, so the picture is uploaded even if the game has not changed it. With the generation
    // alone reset, an equal frame would be skipped and the new texture would stay unfilled.
    shownGeneration_ = 0;
    shown_.width = shown_.height = 0;
    needsRedraw_ = true;
  }
  return true;
}

bool WindowVideo::FrameWaiting(const Display& display) const {
  return needsRedraw_ || display.generation() != shownGeneration_;
}

// Gives kNoTime when there is nothing to show, so the caller can sleep without waking for a frame;
// otherwise the pacer picks the time.
std::int64_t WindowVideo::NextPresentTime(const Display& display, std::int64_t nowUs,
                                          std::int64_t deadlineUs) const {
  if (!FrameWaiting(display)) return kNoTime;
  return pacer_.NextTime(nowUs, deadlineUs);
}

void WindowVideo::PresentIfDue(const Display& display, std::int64_t deadlineUs) {
  const std::int64_t nowUs = clock_.ElapsedUs();
  const std::int64_t due = NextPresentTime(display, nowUs, deadlineUs);
  if (due != kNoTime && nowUs >= due) Present(display);
}

// Shows the display's current state now, without asking whether it is due; PresentIfDue does that.
void WindowVideo::Present(const Display& display) {
  const std::int64_t beginUs = clock_.ElapsedUs();
  bool pictureChanged = false;
  const std::uint64_t generation = display.generation();
  if (generation != shownGeneration_) {
    display.Render(rendered_);
    // The game rewrites palette entries on every pass; only a real change
    // costs an upload and a present.
    if (!SameFrame(rendered_, shown_)) {
      // Swapping keeps both frames' buffers in use without copying pixels; rendered_ now holds the
      // old picture and is overwritten by the next Render.
      std::swap(rendered_, shown_);
      pictureChanged = true;
    }
    // Recorded even when the frame turned out equal, or FrameWaiting would go on reporting it and
    // the loop would keep waking for nothing.
    shownGeneration_ = generation;
  }
  if (!pictureChanged && !needsRedraw_) return;
  if (pictureChanged) Upload(shown_);
  Draw();
  needsRedraw_ = false;

  const std::int64_t endUs = clock_.ElapsedUs();
  // The pacer gets both ends of the work, taken from the same clock that PresentIfDue compares
  // with.
  pacer_.Shown(beginUs, endUs);
  framePresented_ = true;
  trace_.Present(endUs, generation);
}

// Prepares a changed frame for Draw, leaving its size in sourceSize_ and its colours in argb_. The
// size is cut to 640 x 480, the room in the stream texture, and an empty frame uploads nothing.
void WindowVideo::Upload(const Frame& frame) {
  sourceSize_ = {std::min(frame.width, kStreamWidth), std::min(frame.height, kStreamHeight)};
  if (sourceSize_.width <= 0 || sourceSize_.height <= 0) return;
  PaletteToArgb(frame.palette, argb_);
  if (resampleOnCpu_) {
    pictureStale_ = true;  // filtered when drawn, at the size of the moment
    return;
  }
  // Just the part in use is locked; smaller modes leave the rest of the texture untouched, and
  // Draw copies from the same rectangle.
  const SDL_Rect area{0, 0, sourceSize_.width, sourceSize_.height};
  void* pixels = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(stream_.get(), &area, &pixels, &pitch) != 0) return;
  int pitchPixels = 0;
  const std::span<std::uint32_t> out = TexturePixels(pixels, pitch, sourceSize_, pitchPixels);
  ConvertFrameToArgb(frame, argb_, out, pitchPixels);
  SDL_UnlockTexture(stream_.get());
}

void WindowVideo::Draw() {
  SDL_Renderer* renderer = renderer_.get();
  int outputWidth = 0;
  int outputHeight = 0;
  // Asked for at every draw, and in pixels: on a high-density screen a window of 960 x 720 may
  // have an output of 1920 x 1440.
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
    // Kept between frames and made again only when the plan's size changes; a failed creation
    // leaves it null, so the next draw retries.
    if (intermediate_ == nullptr || !(intermediateSize_ == plan.intermediate)) {
      intermediate_.reset(SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                            SDL_TEXTUREACCESS_TARGET, plan.intermediate.width,
                                            plan.intermediate.height));
      intermediateSize_ = plan.intermediate;
      if (intermediate_ != nullptr)
        SDL_SetTextureScaleMode(intermediate_.get(), SDL_ScaleModeLinear);
    }
    // If the target cannot be made or selected, scaled stays null and the stream is drawn straight
    // to the window below.
    if (intermediate_ != nullptr && SDL_SetRenderTarget(renderer, intermediate_.get()) == 0) {
      SDL_RenderCopy(renderer, stream_.get(), &source, nullptr);
      // The target must go back to the window before the clear and the copy that follow, or they
      // would land in the intermediate texture.
      SDL_SetRenderTarget(renderer, nullptr);
      scaled = intermediate_.get();
    }
  }
  SDL_SetRenderDrawColor(renderer, 0, 0, 0, SDL_ALPHA_OPAQUE);
  // Clears the whole output, so what the picture does not cover is black and not left over from an
  // earlier frame.
  SDL_RenderClear(renderer);
  if (scaled != nullptr) {
    SDL_RenderCopy(renderer, scaled, nullptr, &picture);
  } else {
    SDL_RenderCopy(renderer, stream_.get(), &source, &picture);  // no target textures: plain
  }
  SDL_RenderPresent(renderer);
}

// Filters the indexed pixels on the CPU into a texture of exactly the size shown, so the final
// copy needs no scaling. The result is kept: uncovering the window costs only a copy, while a new
// frame or a new size marks it stale and has it filtered again.
void WindowVideo::DrawResampled(const ScalePlan& plan) {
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
      int pitchPixels = 0;
      const std::span<std::uint32_t> out = TexturePixels(pixels, pitch, size, pitchPixels);
      ResampleFrameToArgb(shown_, argb_, plan, out, pitchPixels, resampleScratch_);
      SDL_UnlockTexture(picture_.get());
      // Cleared only after a successful lock, so a failure leaves the texture marked for another
      // try at the next draw.
      pictureStale_ = false;
    }
  }
  SDL_SetRenderDrawColor(renderer, 0, 0, 0, SDL_ALPHA_OPAQUE);
  SDL_RenderClear(renderer);
  // A texture never filled, or out of date, is not shown; the window is then plain black for this
  // draw.
  if (picture_ != nullptr && !pictureStale_) {
    const SDL_Rect picture{plan.picture.x, plan.picture.y, size.width, size.height};
    SDL_RenderCopy(renderer, picture_.get(), nullptr, &picture);
  }
  SDL_RenderPresent(renderer);
}

}  // namespace prismatollo
