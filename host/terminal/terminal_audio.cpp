/*
 * Plays tones by queueing them in a synthesiser that SDL's audio callback drains. Open starts the
 * audio subsystem, opens a device, fits the synthesiser and latency to the format obtained, and
 * only then unpauses. Callback runs on SDL's thread, so Queue and Stop change the synthesiser only
 * under the device lock. Without a device, Queue reports every tone as taken and Stop does
 * nothing.
 */
#include "host/terminal/terminal_audio.h"

#include <SDL.h>

#include <algorithm>

#include "host/common/quiet_standard_error.h"
#include "host/common/sdl_speaker_device.h"

namespace prismatollo {

TerminalAudio::TerminalAudio()
    : latencyUs_(OutputLatencyUs(kSpeakerBufferSamples, kSpeakerSampleRateHz)) {}

TerminalAudio::~TerminalAudio() {
  // Closing first ends the callbacks, which use synth_, before the members are destroyed.
  if (device_ != 0) SDL_CloseAudioDevice(device_);
  if (started_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool TerminalAudio::Open(std::string& error) {
  const QuietStandardError quiet;
  // The program catches its stop signals itself.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  started_ = true;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    error = SDL_GetError();
    return false;
  }
  SDL_AudioSpec obtained{};
  device_ = OpenSpeakerDevice(&TerminalAudio::Callback, this, obtained, error);
  if (device_ == 0) return false;
  // Needs no lock: a newly opened device is paused, so no callback is rendering yet.
  synth_ = SpeakerSynth(obtained.freq);
  latencyUs_ = OutputLatencyUs(obtained.samples, obtained.freq);
  SDL_PauseAudioDevice(device_, 0);
  return true;
}

std::size_t TerminalAudio::Queue(std::span<const Tone> tones) {
  if (device_ == 0) return tones.size();
  SDL_LockAudioDevice(device_);
  // Stops at the first tone refused, so the count marks where the caller can resume.
  std::size_t taken = 0;
  while (taken < tones.size() && synth_.Queue(tones[taken])) ++taken;
  SDL_UnlockAudioDevice(device_);
  return taken;
}

void TerminalAudio::Stop() {
  if (device_ == 0) return;
  SDL_LockAudioDevice(device_);
  synth_.Stop();
  SDL_UnlockAudioDevice(device_);
}

void TerminalAudio::Callback(void* userdata, Uint8* stream, int length) {
  auto* self = static_cast<TerminalAudio*>(userdata);
  self->synth_.Render(std::span<float>(reinterpret_cast<float*>(stream),
                                       static_cast<std::size_t>(length) / sizeof(float)));
}

}  // namespace prismatollo
