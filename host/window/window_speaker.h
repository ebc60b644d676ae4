// The window host's speaker: SDL's audio device and the synthesizer its
// callback runs.
#pragma once

#include <SDL.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "host/common/speaker_synth.h"
#include "host/window/window_sound_capture.h"
#include "platform/sound.h"

namespace prismatollo {

// The device is closed before the synthesizer goes away.
class SpeakerOutput {
 public:
  SpeakerOutput();
  SpeakerOutput(const SpeakerOutput&) = delete;
  SpeakerOutput& operator=(const SpeakerOutput&) = delete;
  ~SpeakerOutput() { Close(); }

  // False, with the reason in `error`, when there is no device to play on.
  // `volume` is the level from 1 to 100 (full).
  bool Open(int volume, std::string& error);

  bool open() const { return device_ != 0; }
  // How long after it is handed over a tone is heard.
  std::int64_t latencyUs() const { return latencyUs_; }

  // Hands over as many tones as there is room for; returns how many.
  std::size_t Queue(std::span<const Tone> tones);

  void Stop();

  // Gives the device back (it is opened again with Open).
  void Close();

  // While paused the device plays nothing and no tone moves on.
  void SetPaused(bool paused);

  // While set, each buffer the device plays is copied into `ring` too.
  void Tap(SampleRing* ring);
  int sampleRateHz() const { return synth_.sampleRateHz(); }

 private:
  static void Callback(void* userdata, Uint8* stream, int length);

  SpeakerSynth synth_;
  SDL_AudioDeviceID device_ = 0;
  std::int64_t latencyUs_;
  std::atomic<SampleRing*> tap_{nullptr};
};

}  // namespace prismatollo
