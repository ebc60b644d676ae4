// The PC speaker: square-wave tones and the MusicString interpreter.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace prismatollo {

// One stretch of the speaker's output: a square wave, or silence when
// frequency_hz is 0.
struct Tone {
  int frequencyHz = 0;
  std::int64_t durationUs = 0;
  bool operator==(const Tone&) const = default;
};

// How long `tones` last one after the other; a negative length counts as 0.
std::int64_t TotalDurationUs(std::span<const Tone> tones);

// Turns MusicString commands into tones. Tempo, length, octave and the
// foreground setting carry over from one call to the next.
class MusicPlayer {
 public:
  // Appends the tones of `music` to `out`; an invalid string raises
  // fatal error 5 and leaves the settings as they were.
  void Translate(std::string_view music, std::vector<Tone>& out);

  // Pitch of a note letter (C, D, E, F, G, A, B) in an octave 0 to 6.
  static int NoteFrequencyHz(char note, int octave);

  int octave() const { return octave_; }
  int length() const { return length_; }
  int tempo() const { return tempo_; }
  bool foreground() const { return foreground_; }

 private:
  int tempo_ = 120;
  int length_ = 4;
  int octave_ = 4;
  bool foreground_ = true;
};

}  // namespace prismatollo
