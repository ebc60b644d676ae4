#include "host/window/window_speaker.h"

#include <algorithm>

#include "host/common/run_clock.h"
#include "host/common/sdl_speaker_device.h"
#include "host/window/window_sdl.h"

namespace prismatollo {

// Until a device says otherwise, the latency of the buffer asked for, so
// that music keeps the same time with sound and without.
SpeakerOutput::SpeakerOutput()
    : latencyUs_(OutputLatencyUs(kSpeakerBufferSamples, kSpeakerSampleRateHz)) {}

bool SpeakerOutput::Open(int volume, std::string& error) {
  const QuietStandardError quiet;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    error = SDL_GetError();
    return false;
  }
  SDL_AudioSpec obtained{};
  device_ = OpenSpeakerDevice(&SpeakerOutput::Callback, this, obtained, error);
  if (device_ == 0) return false;
  // The device starts paused, so the callback cannot run yet.
  synth_ = SpeakerSynth(obtained.freq, kSpeakerAmplitudeFraction *
                                           static_cast<float>(std::clamp(volume, 0, 100)) / 100.0F);
  latencyUs_ = OutputLatencyUs(obtained.samples, obtained.freq);
  SDL_PauseAudioDevice(device_, 0);
  return true;
}

std::size_t SpeakerOutput::Queue(std::span<const Tone> tones) {
  SDL_LockAudioDevice(device_);
  std::size_t taken = 0;
  while (taken < tones.size() && synth_.Queue(tones[taken])) ++taken;
  SDL_UnlockAudioDevice(device_);
  return taken;
}

void SpeakerOutput::Stop() {
  if (device_ == 0) return;
  SDL_LockAudioDevice(device_);
  synth_.Stop();
  SDL_UnlockAudioDevice(device_);
}

void SpeakerOutput::SetPaused(bool paused) {
  if (device_ != 0) SDL_PauseAudioDevice(device_, paused ? 1 : 0);
}

void SpeakerOutput::Tap(SampleRing* ring) {
  // Locked, so that no buffer is half copied when the ring is let go.
  if (device_ != 0) SDL_LockAudioDevice(device_);
  tap_.store(ring);
  if (device_ != 0) SDL_UnlockAudioDevice(device_);
}

void SpeakerOutput::Callback(void* userdata, Uint8* stream, int length) {
  auto* self = static_cast<SpeakerOutput*>(userdata);
  const std::span<float> samples(reinterpret_cast<float*>(stream),
                                 static_cast<std::size_t>(length) / sizeof(float));
  self->synth_.Render(samples);
  if (SampleRing* ring = self->tap_.load()) ring->Write(samples);
}

void SpeakerOutput::Close() {
  if (device_ != 0) SDL_CloseAudioDevice(device_);
  device_ = 0;
}

}  // namespace prismatollo
