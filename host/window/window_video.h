// The window host's picture: the window, its renderer and textures, and
// when a changed picture is shown. A 4:3 letterbox, enlarged by whole
// factors with nearest-neighbour and the rest filtered linearly, on the GPU
// where one is reachable and on the CPU otherwise.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>

#include "host/common/frame_pacer.h"
#include "host/common/picture_argb.h"
#include "host/common/picture_resample.h"
#include "host/common/picture_scaler.h"
#include "host/common/run_clock.h"
#include "host/window/window_sdl.h"
#include "host/window/window_trace.h"
#include "platform/display.h"

namespace prismatollo {

// The window's name; the host adds what it is doing ("Paused").
constexpr char kWindowTitle[] = "Prismatollo";
// Frames a second where the display does not say.
constexpr int kDefaultRefreshHz = 60;

class WindowVideo {
 public:
  WindowVideo(const RunClock& clock, WindowTrace& trace) : clock_(clock), trace_(trace) {}

  // Makes the window and what draws in it, and shows it black, at `size`
  // fitted to the usable area of the screen and the window's frame (none:
  // the size that fits the desktop comfortably). False, with a plain reason
  // ("no display available (...)"), when it cannot.
  bool Open(bool fullscreen, PixelSize size, std::string& error);

  // The window's size when it last was not fullscreen.
  PixelSize windowedSize() const { return windowedSize_; }
  // The screen's usable area the window opened in (0 x 0: not known).
  PixelSize usableArea() const { return usableArea_; }

  SDL_Window* window() const { return window_.get(); }
  std::int64_t framePeriodUs() const { return pacer_.periodUs(); }
  bool framePresented() const { return framePresented_; }

  // Whether the window shows something else than the display has.
  bool FrameWaiting(const Display& display) const;
  // When a present would be allowed (on the clock), or kNoTime when none is
  // wanted before `deadlineUs`.
  std::int64_t NextPresentTime(const Display& display, std::int64_t nowUs,
                               std::int64_t deadlineUs) const;
  void PresentIfDue(const Display& display, std::int64_t deadlineUs);
  void Present(const Display& display);

  // Fullscreen the desktop's way where a window manager runs; where none
  // does, a borderless window the size of the screen. Leaving it brings
  // back the window as it was.
  void SetFullscreen(bool fullscreen);
  void ToggleFullscreen() { SetFullscreen(!fullscreen_); }
  bool fullscreen() const { return fullscreen_; }
  void SetTitle(const std::string& title);

  // Window and renderer events: what they change for the picture. False,
  // with a plain reason, when the picture cannot be made again.
  bool HandleEvent(const SDL_Event& event, std::string& error);

 private:
  // Once the window manager has framed the window: smaller if the frame
  // would take it off the screen.
  void FitInsideFrame();
  bool CreateRenderer(std::string& error);
  bool CreateTextures(std::string& error);
  void ReadRefreshRate();
  void Upload(const Frame& frame);
  void Draw();
  // The software renderer's picture, filtered on the CPU to its final size.
  void DrawResampled(const ScalePlan& plan);

  const RunClock& clock_;
  WindowTrace& trace_;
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
  bool framePresented_ = false;
  bool fullscreen_ = false;
  bool fullscreenByWindowManager_ = false;
  SDL_Rect windowed_{};  // where the window stood before a fullscreen of its own
  PixelSize windowedSize_{};
  PixelSize usableArea_{};
  bool targetsSupported_ = false;
  int maxTextureSide_ = 4096;  // until the renderer says

  Frame rendered_;  // scratch for Display::Render
  Frame shown_;     // the picture in the stream texture
  ArgbPalette argb_{};
  PixelSize sourceSize_{kMaxWidth, kMaxHeight};
  std::uint64_t shownGeneration_ = 0;  // the display's generation() never is 0
  bool needsRedraw_ = true;            // exposed, resized, or the device was reset
  FramePacer pacer_{kMicrosecondsPerSecond / kDefaultRefreshHz};
};

}  // namespace prismatollo
