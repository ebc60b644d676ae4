#include "platform/sound.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

#include "platform/runtime.h"

namespace prismatollo {

std::int64_t TotalDurationUs(std::span<const Tone> tones) {
  std::int64_t totalUs = 0;
  for (const Tone& tone : tones) totalUs += std::max<std::int64_t>(tone.durationUs, 0);
  return totalUs;
}

namespace {

// The speaker's time base: lengths are counted in units of 2.575 ms.
constexpr std::int64_t kMusicUnitUs = 2575;
// A whole note at tempo t lasts 96000 / t units (t quarter notes a minute).
constexpr int kWholeNoteUnitsAtTempoOne = 96000;
// Pitch reference: A of the top octave.
constexpr double kTopOctaveAHz = 7040.0;
constexpr int kTopOctave = 6;
constexpr int kLowestLength = 1;
constexpr int kShortestLength = 64;
constexpr int kSlowestTempo = 32;
constexpr int kFastestTempo = 255;

// Semitones from A of the same octave, for C D E F G A B.
constexpr std::array<int, 7> kSemitonesFromA = {-9, -7, -5, -4, -2, 0, 2};

// Index 0-6 of a note letter (already upper case) in C D E F G A B, or -1.
int NoteIndex(char note) {
  switch (note) {
    case 'C':
      return 0;
    case 'D':
      return 1;
    case 'E':
      return 2;
    case 'F':
      return 3;
    case 'G':
      return 4;
    case 'A':
      return 5;
    case 'B':
      return 6;
    default:
      return -1;
  }
}

// The top octave's pitches, each rounded to whole hertz (C is 4186).
std::array<int, 7> TopOctaveHz() {
  std::array<int, 7> hz{};
  for (std::size_t i = 0; i < hz.size(); ++i) {
    hz[i] = static_cast<int>(std::lround(kTopOctaveAHz * std::exp2(kSemitonesFromA[i] / 12.0)));
  }
  return hz;
}

char Upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

// Reads the MusicString one command at a time; blanks are skipped
// everywhere, letters match in either case.
class MusicReader {
 public:
  explicit MusicReader(std::string_view text) : text_(text) {}

  bool AtEnd() {
    SkipBlanks();
    return pos_ >= text_.size();
  }

  char Next() {
    SkipBlanks();
    return pos_ < text_.size() ? Upper(text_[pos_++]) : '\0';
  }

  bool NextIsDigit() {
    SkipBlanks();
    return pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9';
  }

  // A decimal number; false when there is none. Large numbers saturate,
  // so that they fail the range checks instead of wrapping.
  bool Number(int& value) {
    if (!NextIsDigit()) return false;
    long accumulated = 0;
    while (NextIsDigit()) {
      accumulated = accumulated * 10 + (text_[pos_++] - '0');
      if (accumulated > 1000000) accumulated = 1000000;
    }
    value = static_cast<int>(accumulated);
    return true;
  }

 private:
  void SkipBlanks() {
    while (pos_ < text_.size() && IsBlank(text_[pos_])) ++pos_;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

struct Settings {
  int tempo;
  int length;
  int octave;
  bool foreground;
};

std::int64_t LengthUnits(int tempo, int length) {
  return kWholeNoteUnitsAtTempoOne / (static_cast<std::int64_t>(tempo) * length);
}

void AppendNote(int frequencyHz, std::int64_t units, std::vector<Tone>& out) {
  // The note sounds for 7/8 of its length, at least one unit; the rest
  // is silence before the next note.
  std::int64_t sounding = units * 7 / 8;
  if (sounding < 1) sounding = 1;
  out.push_back(Tone{frequencyHz, sounding * kMusicUnitUs});
  if (units > sounding) out.push_back(Tone{0, (units - sounding) * kMusicUnitUs});
}

// Translates `music` under `s`, updating it; false on an invalid command.
bool TranslateInto(std::string_view music, Settings& s, std::vector<Tone>& out) {
  MusicReader reader(music);
  while (!reader.AtEnd()) {
    const char command = reader.Next();
    int n = 0;
    if (const int note = NoteIndex(command); note >= 0) {
      int length = s.length;
      // A number straight after a note gives that one note its own length.
      if (reader.NextIsDigit()) {
        if (!reader.Number(length) || length < kLowestLength || length > kShortestLength) {
          return false;
        }
      }
      AppendNote(MusicPlayer::NoteFrequencyHz(command, s.octave), LengthUnits(s.tempo, length),
                 out);
      continue;
    }
    switch (command) {
      case 'M':
        if (reader.Next() != 'F') return false;
        s.foreground = true;
        break;
      case '<':
        if (s.octave > 0) --s.octave;
        break;
      case '>':
        if (s.octave < kTopOctave) ++s.octave;
        break;
      case 'L':
        if (!reader.Number(n) || n < kLowestLength || n > kShortestLength) return false;
        s.length = n;
        break;
      case 'O':
        if (!reader.Number(n) || n < 0 || n > kTopOctave) return false;
        s.octave = n;
        break;
      case 'P':
        if (!reader.Number(n) || n < kLowestLength || n > kShortestLength) return false;
        out.push_back(Tone{0, LengthUnits(s.tempo, n) * kMusicUnitUs});
        break;
      case 'T':
        if (!reader.Number(n) || n < kSlowestTempo || n > kFastestTempo) return false;
        s.tempo = n;
        break;
      default:
        return false;
    }
  }
  return true;
}

}  // namespace

int MusicPlayer::NoteFrequencyHz(char note, int octave) {
  static const std::array<int, 7> kTopOctaveHz = TopOctaveHz();
  const int index = NoteIndex(Upper(note));
  if (index < 0 || octave < 0 || octave > kTopOctave) RaiseFatal(ErrorCode::IllegalFunctionCall);
  // Each octave down halves the pitch; halves of a hertz round up.
  const int divisor = 1 << (kTopOctave - octave);
  return (2 * kTopOctaveHz[static_cast<std::size_t>(index)] + divisor) / (2 * divisor);
}

void MusicPlayer::Translate(std::string_view music, std::vector<Tone>& out) {
  // Work on a scratch copy: a bad string changes no setting and adds no tone.
  Settings scratch{tempo_, length_, octave_, foreground_};
  const std::size_t before = out.size();
  if (!TranslateInto(music, scratch, out)) {
    out.resize(before);
    RaiseFatal(ErrorCode::IllegalFunctionCall);
  }
  tempo_ = scratch.tempo;
  length_ = scratch.length;
  octave_ = scratch.octave;
  foreground_ = scratch.foreground;
}

}  // namespace prismatollo
