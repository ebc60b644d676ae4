// The speaker's audio device, for the hosts that sound through SDL (the
// window and the terminal). Header only: host-common itself needs no SDL.
#pragma once

#include <SDL_audio.h>
#include <SDL_error.h>

#include <string>

#include "host/common/speaker_synth.h"

namespace prismatollo {

// Opens the default output for the speaker's float mono samples, asking
// for kSpeakerSampleRateHz in buffers of kSpeakerBufferSamples and taking
// what the device offers (`obtained`). It starts paused, so `callback`
// cannot run yet. 0, with SDL's reason in `error`, when there is none.
inline SDL_AudioDeviceID OpenSpeakerDevice(SDL_AudioCallback callback, void* userdata,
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

}  // namespace prismatollo
