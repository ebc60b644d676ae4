/*
 * Checks how music strings become lists of tones, each a frequency and a duration in microseconds,
 * with 0 Hz for silence. A player carries tempo, length and octave from one string to the next, so
 * tests of a sequence share one player while table tests build a new one for each case. A string
 * takes effect as a whole: if it fails, neither the settings nor the caller's tone list may
 * change.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/runtime.h"
#include "platform/sound.h"

namespace prismatollo {
namespace {

// Microseconds in one length unit. A note lasts 96000 / (tempo * length) whole units, so an eighth
// at tempo 120 has 96000 / 960 = 100 units, or 257500 us.
constexpr std::int64_t kUnitUs = 2575;

// A note of `units` length units: 7/8 sounding, the rest silent.
std::vector<Tone> Note(int hz, std::int64_t units) {
  // Integer division drops the fraction: 100 units give 700 / 8 = 87 sounding and 13 silent.
  // Taking the rest by subtraction keeps the total exact.
  const std::int64_t sounding = units * 7 / 8;
  return {Tone{hz, sounding * kUnitUs}, Tone{0, (units - sounding) * kUnitUs}};
}

// The list is new on each call, so it holds this string's tones alone, while the player keeps its
// settings for the next call.
std::vector<Tone> Translated(MusicPlayer& player, std::string_view music) {
  std::vector<Tone> tones;
  player.Translate(music, tones);
  return tones;
}

TEST(MusicPlayer, StartsAtTempo120LengthFourOctaveFourForeground) {
  const MusicPlayer player;
  EXPECT_EQ(player.tempo(), 120);
  EXPECT_EQ(player.length(), 4);
  EXPECT_EQ(player.octave(), 4);
  EXPECT_TRUE(player.foreground());
}

TEST(MusicPlayer, PlaysTheIntroStringsWithTheirPitchesAndLengths) {
  // The intro's strings in order: each call keeps the settings of the last.
  struct Case {
    const char* music;
    std::vector<Tone> tones;
    int octave;
    int length;
  };
  // Two steps down from the starting octave 4 give 2, which holds until O0. P10 uses its own
  // length, 96000 / 1200 = 80 units, and leaves the note length at 8.
  const std::vector<Case> cases = {
      {"MF<<L8C", Note(262, 100), 2, 8}, {"L16C", Note(262, 50), 2, 16},
      {"L8D", Note(294, 100), 2, 8},     {"L16E", Note(330, 50), 2, 16},
      {"L8F", Note(349, 100), 2, 8},     {"P10", {Tone{0, 80 * kUnitUs}}, 2, 8},
      {"L4O0F", Note(87, 200), 0, 4},
  };
  MusicPlayer player;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.music);
    EXPECT_EQ(Translated(player, c.music), c.tones);
    EXPECT_EQ(player.octave(), c.octave);
    EXPECT_EQ(player.length(), c.length);
  }
}

TEST(MusicPlayer, IntroLengthsInMicroseconds) {
  MusicPlayer player;
  const std::vector<Tone> eighth = Translated(player, "MF<<L8C");
  ASSERT_EQ(eighth.size(), 2u);
  EXPECT_EQ(eighth[0].durationUs + eighth[1].durationUs, 257500);  // 257.5 ms
  EXPECT_EQ(eighth[0].durationUs, 224025);                         // 87 of 100 units
  const std::vector<Tone> sixteenth = Translated(player, "L16C");
  EXPECT_EQ(sixteenth[0].durationUs + sixteenth[1].durationUs, 128750);
  EXPECT_EQ(Translated(player, "P10"), (std::vector<Tone>{Tone{0, 206000}}));
  const std::vector<Tone> last = Translated(player, "L4O0F");
  EXPECT_EQ(last[0].durationUs + last[1].durationUs, 515000);
}

TEST(MusicPlayer, NotePitchesFollowEqualTemperamentFromA7040) {
  struct Case {
    char note;
    int octave;
    int hz;
  };
  // Lower octaves come from halving the rounded octave 6 pitch, not the exact one. D in octave 5
  // is 4699 / 2 = 2349.5, hence 2350; halving the unrounded pitch, about 4698.6, would give 2349.
  const Case cases[] = {
      {'C', 6, 4186}, {'D', 6, 4699}, {'E', 6, 5274}, {'F', 6, 5588}, {'G', 6, 6272},
      {'A', 6, 7040}, {'B', 6, 7902}, {'D', 5, 2350},  // 2349.5 rounds up
      {'A', 4, 1760}, {'C', 2, 262},  {'D', 2, 294},  {'E', 2, 330},  {'F', 2, 349},
      {'F', 0, 87},   {'C', 0, 65},   {'B', 0, 123},  {'a', 3, 880},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MusicPlayer::NoteFrequencyHz(c.note, c.octave), c.hz) << c.note << c.octave;
  }
}

TEST(MusicPlayer, ReadsCommandsInEitherCaseAndSkipsBlanks) {
  struct Case {
    const char* music;
    std::vector<Tone> tones;
  };
  std::vector<Tone> twoNotes = Note(1760, 100);
  const std::vector<Tone> d = Note(2350, 100);
  twoNotes.insert(twoNotes.end(), d.begin(), d.end());
  const std::vector<Case> cases = {
      {"l8a", Note(1760, 100)},
      {" L 8  A ", Note(1760, 100)},
      {"mf l8 a > d", twoNotes},
      {"A8", Note(1760, 100)},  // a length straight after a note is for that note only
      {"A8A",
       [] {
         std::vector<Tone> t = Note(1760, 100);
         const std::vector<Tone> q = Note(1760, 200);
         t.insert(t.end(), q.begin(), q.end());
         return t;
       }()},
      {"", {}},
      {"   ", {}},
      {"T255L64C", Note(1047, 5)},  // 96000 / (255 * 64) = 5.88 -> 5 units
      {"T32L1C", Note(1047, 3000)},
  };
  for (const Case& c : cases) {
    MusicPlayer player;
    EXPECT_EQ(Translated(player, c.music), c.tones) << '"' << c.music << '"';
  }
}

TEST(MusicPlayer, OctaveStepsStopAtTheEnds) {
  struct Case {
    const char* music;
    int octave;
  };
  // Steps past either end are absorbed without an error, unlike an explicit O7, which is refused.
  const Case cases[] = {
      {"<<<<<<<<", 0}, {"O0<", 0}, {">>>>>>>>", 6}, {"O6>", 6}, {"O3>", 4}, {"<>", 4},
  };
  for (const Case& c : cases) {
    MusicPlayer player;
    std::vector<Tone> tones;
    player.Translate(c.music, tones);
    EXPECT_EQ(player.octave(), c.octave) << c.music;
    EXPECT_TRUE(tones.empty());
  }
}

TEST(MusicPlayer, InvalidStringsRaiseIllegalFunctionCallAndChangeNothing) {
  // The values just outside each range: lengths run from 1 to 64, octaves from 0 to 6 and tempos
  // from 32 to 255. The eleven-digit length does not fit 32 bits, so it must be refused without
  // wrapping into range.
  const char* const cases[] = {"L0", "L65", "O7",           "X",    "L",    "O",   "P",
                               "P0", "P65", "MB",           "M",    "L8C#", "T31", "T256",
                               "C0", "C65", "L99999999999", "L8 Q", "O-1"};
  for (const char* music : cases) {
    MusicPlayer player;
    std::vector<Tone> tones = {Tone{440, 1}};
    // Settings made by an earlier call must survive the failed one.
    player.Translate("O2L16", tones);
    try {
      // The valid prefix is read before the bad part, so a player that stored settings as it went
      // would be left at octave 5, length 2, tempo 200. In L8C# a note also precedes the error,
      // and its tones must not reach the list.
      player.Translate(std::string("O5L2T200") + music, tones);
      ADD_FAILURE() << '"' << music << "\" was accepted";
    } catch (const FatalError& error) {
      EXPECT_EQ(error.number(), 5) << music;
    }
    EXPECT_EQ(player.octave(), 2) << music;
    EXPECT_EQ(player.length(), 16) << music;
    EXPECT_EQ(player.tempo(), 120) << music;
    EXPECT_EQ(tones, (std::vector<Tone>{Tone{440, 1}})) << music;
  }
}

TEST(MusicPlayer, TonesAppendToWhatIsAlreadyThere) {
  MusicPlayer player;
  std::vector<Tone> tones;
  player.Translate("P4", tones);
  player.Translate("P4", tones);
  // A pause is a single silent tone: 96000 / 480 = 200 units, times 2575 us.
  EXPECT_EQ(tones, (std::vector<Tone>{Tone{0, 515000}, Tone{0, 515000}}));
}

}  // namespace
}  // namespace prismatollo
