/*
 * Runs the screenshot, sound and picture captures, each from a reserved file name to a file that
 * is either kept or released. Sound travels from the speaker's tap into the ring, and from there
 * through drained_ into the WAV file whenever Service runs. Pictures are added to the GIF from the
 * display passed to Service. The outcome of each step goes to say_, so a failure ends that capture
 * and not the run.
 */
#include "host/window/window_hotkey_captures.h"

#include "host/common/png_writer.h"
#include "host/common/run_clock.h"

namespace prismatollo {

namespace {

// While the sound is captured, the ring is emptied this often; it holds
// nearly three seconds.
constexpr std::int64_t kSoundDrainUs = 250'000;

}  // namespace

// The speaker and whatever say_ uses must still exist here, since finishing a sound takes the tap
// off and reports. After an earlier FinishAll this does nothing.
HotkeyCaptures::~HotkeyCaptures() {
  FinishAll();
}

void HotkeyCaptures::Screenshot(const Display* display) {
  std::string path;
  std::string error;
  if (display == nullptr) {
    error = "no screenshot: nothing is on the screen yet";
  } else if (folder_.NewPath("png", path, error)) {
    display->Render(frame_);
    if (WriteIndexedPng(path, frame_, error)) {
      CaptureFolder::Keep(path);
      say_("screenshot saved in " + path, NoteTo::StandardError);
      return;
    }
    CaptureFolder::Release(path);
  }
  // Reached only on failure, with the reason from whichever step gave up.
  say_(error, NoteTo::StandardError);
}

void HotkeyCaptures::ToggleSound() {
  if (sound_.isOpen()) {
    FinishSound();
    return;
  }
  if (!speaker_.open()) {
    say_("no sound capture: the sound is off", NoteTo::StandardError);
    return;
  }
  std::string path;
  std::string error;
  if (!folder_.NewPath("wav", path, error)) {
    say_(error, NoteTo::StandardError);
    return;
  }
  if (!sound_.Open(path, speaker_.sampleRateHz(), error)) {
    CaptureFolder::Release(path);
    say_(error, NoteTo::StandardError);
    return;
  }
  // The ring is made ready and emptied before it is tapped, so the file starts with sound from
  // this capture.
  ring_.Prepare();
  drained_.clear();
  ring_.Drain(drained_);  // anything left from an earlier capture
  drained_.clear();
  speaker_.Tap(&ring_);
  say_("capturing the sound into " + path + " (Ctrl+F6 ends it)", NoteTo::Title);
}

void HotkeyCaptures::TogglePicture(const Display* display, std::int64_t timeUs) {
  if (gif_.isOpen()) {
    FinishPicture();
    return;
  }
  std::string error;
  if (!folder_.NewPath("gif", gifPath_, error)) {
    say_(error, NoteTo::StandardError);
    return;
  }
  if (!gif_.Open(gifPath_, error)) {
    CaptureFolder::Release(gifPath_);
    say_(error, NoteTo::StandardError);
    return;
  }
  // The GIF starts with what is on the screen now, without waiting for the next Service.
  if (display != nullptr) gif_.AddFrame(*display, timeUs);
  say_("capturing the picture into " + gifPath_ + " (Ctrl+F7 ends it)", NoteTo::Title);
}

void HotkeyCaptures::Service(const Display* display, std::int64_t timeUs) {
  if (sound_.isOpen()) {
    drained_.clear();
    ring_.Drain(drained_);
    sound_.Append(drained_);
  }
  if (gif_.isOpen() && display != nullptr) gif_.AddFrame(*display, timeUs);
}

// Only sound needs a timer, because the ring fills while the host sleeps: at 1,000,000 the next
// service is due at 1,250,000.
std::int64_t HotkeyCaptures::NextServiceUs(std::int64_t nowUs) const {
  return sound_.isOpen() ? nowUs + kSoundDrainUs : kNoTime;
}

void HotkeyCaptures::FinishAll() {
  if (sound_.isOpen()) FinishSound();
  if (gif_.isOpen()) FinishPicture();
}

void HotkeyCaptures::FinishSound() {
  // The tap comes off first, so that the last drain takes all that was captured and nothing is
  // added behind it.
  speaker_.Tap(nullptr);
  drained_.clear();
  ring_.Drain(drained_);
  sound_.Append(drained_);
  std::string error;
  if (sound_.Close(error)) {
    CaptureFolder::Keep(sound_.path());
    say_("sound saved in " + sound_.path(), NoteTo::StandardError);
  } else {
    CaptureFolder::Release(sound_.path());
    say_(error, NoteTo::StandardError);
  }
}

void HotkeyCaptures::FinishPicture() {
  std::string error;
  if (gif_.Close(error)) {
    CaptureFolder::Keep(gifPath_);
    say_("picture saved in " + gifPath_, NoteTo::StandardError);
  } else {
    CaptureFolder::Release(gifPath_);
    say_(error, NoteTo::StandardError);
  }
}

}  // namespace prismatollo
