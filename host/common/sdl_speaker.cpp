#include "host/common/sdl_speaker.h"

#include <SDL.h>

#include <algorithm>

#include "host/common/quiet_standard_error.h"

namespace prismatollo {

namespace {

// Opens the default output for the speaker's float mono samples, asking
// for kSpeakerSampleRateHz in buffers of kSpeakerBufferSamples and taking
// what the device offers (`obtained`). It starts paused, so `callback`
// cannot run yet. 0, with SDL's reason in `error`, when there is none.
SDL_AudioDeviceID OpenSpeakerDevice(SDL_AudioCallback callback, void* userdata,
                                    SDL_AudioSpec& obtained, std::string& error) {
  SDL_AudioSpec wanted{};
  wanted.freq = kSpeakerSampleRateHz;
  wanted.format = AUDIO_F32SYS;
  wanted.channels = 1;
  wanted.samples = kSpeakerBufferSamples;
  wanted.callback = callback;
  wanted.userdata = userdata;
  obtained = SDL_AudioSpec{};
  const SDL_AudioDeviceID device =
      SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained,
                          SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
  if (device == 0) error = SDL_GetError();
  return device;
}

}  // namespace

// Until a device says otherwise, the latency of the buffer asked for, so
// that music keeps the same time with sound and without.
SdlSpeaker::SdlSpeaker()
    : latencyUs_(OutputLatencyUs(kSpeakerBufferSamples, kSpeakerSampleRateHz)) {}

SdlSpeaker::~SdlSpeaker() {
  Close();
  QuitAudio();
}

bool SdlSpeaker::Open(int volume, std::string& error) {
  if (device_ != 0) return true;
  const QuietStandardError quiet;
  // The program catches its stop signals itself.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (!audioStarted_) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      error = SDL_GetError();
      return false;
    }
    audioStarted_ = true;
  }
  SDL_AudioSpec obtained{};
  device_ = OpenSpeakerDevice(&SdlSpeaker::Callback, this, obtained, error);
  if (device_ == 0) {
    QuitAudio();
    return false;
  }
  // The device starts paused, so the callback cannot run yet.
  synth_ = SpeakerSynth(obtained.freq, kSpeakerAmplitudeFraction *
                                           static_cast<float>(std::clamp(volume, 0, kFullVolume)) /
                                           static_cast<float>(kFullVolume));
  latencyUs_ = OutputLatencyUs(obtained.samples, obtained.freq);
  SDL_PauseAudioDevice(device_, 0);
  return true;
}

std::size_t SdlSpeaker::Queue(std::span<const Tone> tones) {
  if (device_ == 0) return tones.size();
  SDL_LockAudioDevice(device_);
  std::size_t taken = 0;
  while (taken < tones.size() && synth_.Queue(tones[taken])) ++taken;
  SDL_UnlockAudioDevice(device_);
  return taken;
}

void SdlSpeaker::Stop() {
  if (device_ == 0) return;
  SDL_LockAudioDevice(device_);
  synth_.Stop();
  SDL_UnlockAudioDevice(device_);
}

void SdlSpeaker::SetPaused(bool paused) {
  if (device_ != 0) SDL_PauseAudioDevice(device_, paused ? 1 : 0);
}

void SdlSpeaker::Tap(SampleTap* tap) {
  // Locked, so that no buffer is half copied when the tap is let go.
  if (device_ != 0) SDL_LockAudioDevice(device_);
  tap_.store(tap);
  if (device_ != 0) SDL_UnlockAudioDevice(device_);
}

void SdlSpeaker::Callback(void* userdata, Uint8* stream, int length) {
  auto* self = static_cast<SdlSpeaker*>(userdata);
  const std::span<float> samples(reinterpret_cast<float*>(stream),
                                 static_cast<std::size_t>(length) / sizeof(float));
  self->synth_.Render(samples);
  if (SampleTap* tap = self->tap_.load()) tap->Write(samples);
}

void SdlSpeaker::Close() {
  if (device_ != 0) SDL_CloseAudioDevice(device_);
  device_ = 0;
}

void SdlSpeaker::QuitAudio() {
  if (audioStarted_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  audioStarted_ = false;
}

}  // namespace prismatollo
