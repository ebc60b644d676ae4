// The speaker on a local audio device through SDL's audio alone, for the
// hosts that sound (the window and the terminal): SDL's device and the
// synthesizer its callback runs.
#pragma once

#include <SDL_audio.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "host/common/speaker_synth.h"
#include "platform/sound.h"

namespace prismatollo {

// Where a copy of every buffer the device plays goes while a capture
// runs. Write is called on SDL's audio thread.
class SampleTap {
 public:
  virtual void Write(std::span<const float> samples) = 0;

 protected:
  ~SampleTap() = default;
};

// The loudest volume: the speaker at its own level.
constexpr int kFullVolume = 100;

// The device is closed, and SDL's audio given back, before the
// synthesizer goes away.
class SdlSpeaker {
 public:
  SdlSpeaker();
  SdlSpeaker(const SdlSpeaker&) = delete;
  SdlSpeaker& operator=(const SdlSpeaker&) = delete;
  ~SdlSpeaker();

  // False, with the reason in `error`, when there is no device to play on:
  // then SDL's audio is shut down again, so that nothing of it keeps
  // waking the process. `volume` is the level from 1 to kFullVolume.
  bool Open(int volume, std::string& error);

  bool open() const { return device_ != 0; }
  // How long after it is handed over a tone is heard; the same without a
  // device, so that music keeps its time either way.
  std::int64_t latencyUs() const { return latencyUs_; }

  // Hands over as many tones as there is room for; returns how many (all
  // of them without a device).
  std::size_t Queue(std::span<const Tone> tones);

  void Stop();

  // Gives the device back (it is opened again with Open); SDL's audio
  // stays ready for that.
  void Close();

  // While paused the device plays nothing and no tone moves on.
  void SetPaused(bool paused);

  // While set, each buffer the device plays is copied to `tap` too.
  void Tap(SampleTap* tap);
  int sampleRateHz() const { return synth_.sampleRateHz(); }

 private:
  static void Callback(void* userdata, Uint8* stream, int length);
  void QuitAudio();

  SpeakerSynth synth_;
  SDL_AudioDeviceID device_ = 0;
  bool audioStarted_ = false;  // SDL's audio subsystem, once per speaker
  std::int64_t latencyUs_;
  std::atomic<SampleTap*> tap_{nullptr};
};

}  // namespace prismatollo
