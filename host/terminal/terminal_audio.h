// The speaker's notes on a local audio device, through SDL's audio alone
// (no video): a terminal has no speaker of its own.
#pragma once

#include <SDL_audio.h>

#include <cstdint>
#include <span>
#include <string>

#include "host/common/speaker_synth.h"
#include "platform/sound.h"

namespace prismatollo {

class TerminalAudio {
 public:
  TerminalAudio();
  ~TerminalAudio();
  TerminalAudio(const TerminalAudio&) = delete;
  TerminalAudio& operator=(const TerminalAudio&) = delete;

  // False, with the reason in `error`, when no device can be opened.
  bool Open(std::string& error);
  bool open() const { return device_ != 0; }
  // How long a tone handed over takes to be heard; the same without a
  // device, so that music keeps its time either way.
  std::int64_t latencyUs() const { return latencyUs_; }
  // Hands over as many tones as there is room for; returns how many.
  std::size_t Queue(std::span<const Tone> tones);
  void Stop();

 private:
  static void Callback(void* userdata, Uint8* stream, int length);

  SpeakerSynth synth_;
  SDL_AudioDeviceID device_ = 0;
  bool started_ = false;
  std::int64_t latencyUs_ = 0;
};

}  // namespace prismatollo
