// The window's capture hotkeys: Ctrl+F5 a screenshot (the indexed PNG of
// --screenshot), Ctrl+F6 the speaker as the window plays it (WAV), Ctrl+F7
// the picture as an animated GIF. Each file goes into the capture folder
// under a new name; each file written, and each failure, is one line told
// to `say` for standard error (a capture starting is told for the title
// only), and the game goes on whatever happens.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/common/gif_recorder.h"
#include "host/common/sdl_speaker.h"
#include "host/window/window_captures.h"
#include "host/window/window_sound_capture.h"
#include "platform/display.h"

namespace prismatollo {

// Where a line about a capture is told: in the title only (a capture
// starting), or also on standard error (a file written, a failure).
enum class NoteTo { Title, StandardError };

class HotkeyCaptures {
 public:
  using Say = std::function<void(const std::string& line, NoteTo where)>;

  HotkeyCaptures(SdlSpeaker& speaker, Say say) : speaker_(speaker), say_(std::move(say)) {}
  HotkeyCaptures(const HotkeyCaptures&) = delete;
  HotkeyCaptures& operator=(const HotkeyCaptures&) = delete;
  ~HotkeyCaptures();  // what is still being captured is finished

  // `dir` empty: the default folder (window_captures.h).
  void SetFolder(std::string dir) { folder_ = CaptureFolder(std::move(dir)); }

  // `display` may be null before anything was shown.
  void Screenshot(const Display* display);
  void ToggleSound();
  void TogglePicture(const Display* display, std::int64_t timeUs);

  // Moves captured sound to its file and the picture to the GIF; costs a
  // comparison while nothing is being captured or nothing changed.
  void Service(const Display* display, std::int64_t timeUs);
  // When Service must run next (on `nowUs`'s clock), or kNoTime.
  std::int64_t NextServiceUs(std::int64_t nowUs) const;

  bool capturingSound() const { return sound_.isOpen(); }

  // Finishes the captures still running.
  void FinishAll();

 private:
  void FinishSound();
  void FinishPicture();

  CaptureFolder folder_{""};
  SdlSpeaker& speaker_;
  Say say_;
  Frame frame_;
  SampleRing ring_;
  SoundCapture sound_;
  std::vector<float> drained_;
  GifRecorder gif_;
  std::string gifPath_;
};

}  // namespace prismatollo
