// The speaker's samples: tone lengths to the sample, the pitch, no aliasing,
// the small speaker's frequency response and a moderate volume.
#include "host/common/speaker_synth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace prismatollo {
namespace {

constexpr int kRateHz = 48000;
constexpr std::int64_t kSecondUs = 1'000'000;

std::vector<float> Play(std::initializer_list<Tone> tones, std::size_t samples) {
  SpeakerSynth synth(kRateHz);
  for (const Tone& tone : tones) EXPECT_TRUE(synth.Queue(tone));
  std::vector<float> out(samples);
  synth.Render(out);
  return out;
}

// Amplitude of the component at `frequency_hz` in samples [begin, end),
// through a Hann window so that strong neighbours do not leak in.
double Amplitude(const std::vector<float>& samples, std::size_t begin, std::size_t end,
                 double frequencyHz) {
  const std::size_t n = end - begin;
  double re = 0.0;
  double im = 0.0;
  double windowSum = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const double w = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / (n - 1));
    const double angle = 2.0 * std::numbers::pi * frequencyHz * i / kRateHz;
    re += w * samples[begin + i] * std::cos(angle);
    im += w * samples[begin + i] * std::sin(angle);
    windowSum += w;
  }
  return 2.0 * std::hypot(re, im) / windowSum;
}

TEST(SpeakerSynth, IsSilentWithNothingQueued) {
  const std::vector<float> out = Play({}, 4800);
  EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float s) { return s == 0.0f; }));
}

TEST(SpeakerSynth, EachToneLastsItsDurationToTheSample) {
  struct Case {
    std::vector<Tone> tones;
    std::int64_t samples;
  };
  const Case cases[] = {
      {{{440, 10'000}}, 480},
      {{{262, 257'000}, {0, 37'000}}, 14112},
      {{{1001, 1001}, {1001, 1001}, {1001, 1001}}, 144},  // 48.048 samples each, carried
      {{{87, 515'000}, {0, 0}, {294, 129'000}}, 24720 + 6192},
  };
  for (const Case& c : cases) {
    SpeakerSynth synth(kRateHz);
    for (const Tone& tone : c.tones) ASSERT_TRUE(synth.Queue(tone));
    std::vector<float> out(static_cast<std::size_t>(c.samples - 1));
    synth.Render(out);
    EXPECT_FALSE(synth.idle()) << c.samples;
    std::vector<float> one(1);
    synth.Render(one);
    EXPECT_TRUE(synth.idle()) << c.samples;
  }
}

TEST(SpeakerSynth, SoundsAtThePitchOfTheTone) {
  for (const int frequencyHz : {87, 262, 349, 1000, 4186}) {
    const std::vector<float> out = Play({{frequencyHz, kSecondUs}}, kRateHz);
    const double at = Amplitude(out, 4800, 43200, frequencyHz);
    EXPECT_GT(at, 5.0 * Amplitude(out, 4800, 43200, frequencyHz * 0.9)) << frequencyHz;
    EXPECT_GT(at, 5.0 * Amplitude(out, 4800, 43200, frequencyHz * 1.1)) << frequencyHz;
  }
}

// A naive square wave of 3100 Hz folds its 15th, 17th and 23rd harmonics
// back to 1500, 4700 and 23300 Hz; here they stay 60 dB below the note.
TEST(SpeakerSynth, FoldsNoHarmonicBackBelowNyquist) {
  constexpr int kFrequencyHz = 3100;
  const std::vector<float> out = Play({{kFrequencyHz, kSecondUs}}, kRateHz);
  const double fundamental = Amplitude(out, 4800, 43200, kFrequencyHz);
  for (const double aliasHz : {1500.0, 4700.0, 7700.0, 13900.0, 20100.0}) {
    EXPECT_LT(Amplitude(out, 4800, 43200, aliasHz), fundamental * 1e-3) << aliasHz;
  }
}

// A small speaker: the lows are weak (a 60 Hz square sounds mostly through
// its third harmonic) and the highs roll off above about 4.5 kHz.
TEST(SpeakerSynth, SoundsLikeASmallSpeaker) {
  const std::vector<float> low = Play({{60, kSecondUs}}, kRateHz);
  EXPECT_LT(Amplitude(low, 9600, 43200, 60), Amplitude(low, 9600, 43200, 180));

  const std::vector<float> mid = Play({{1000, kSecondUs}}, kRateHz);
  const double first = Amplitude(mid, 4800, 43200, 1000);
  const double third = Amplitude(mid, 4800, 43200, 3000);
  const double ninth = Amplitude(mid, 4800, 43200, 9000);
  EXPECT_NEAR(third / first, 1.0 / 3.0, 0.06);  // passed nearly untouched
  EXPECT_LT(ninth / first, 0.4 / 9.0);          // well below the square's 1/9
}

TEST(SpeakerSynth, PlaysAtAModerateVolume) {
  const std::vector<float> out = Play({{440, kSecondUs}}, kRateHz);
  float peak = 0.0f;
  for (const float s : out) peak = std::max(peak, std::abs(s));
  EXPECT_GT(peak, 0.15f);
  EXPECT_LT(peak, 0.5f);
}

TEST(SpeakerSynth, FallsSilentAfterTheLastToneAndAfterStop) {
  std::vector<float> out = Play({{440, 100'000}}, kRateHz / 2);
  double tail = 0.0;
  for (std::size_t i = 4800 + 480; i < out.size(); ++i)
    tail = std::max(tail, double{std::abs(out[i])});
  EXPECT_LT(tail, 1e-3);

  SpeakerSynth synth(kRateHz);
  ASSERT_TRUE(synth.Queue({440, kSecondUs}));
  ASSERT_TRUE(synth.Queue({880, kSecondUs}));
  std::vector<float> some(4800);
  synth.Render(some);
  synth.Stop();
  EXPECT_TRUE(synth.idle());
  synth.Render(some);
  EXPECT_LT(std::abs(some.back()), 1e-3f);
}

TEST(ToneQueue, HoldsItsCapacityOldestFirstAndRefusesMore) {
  ToneQueue queue;
  for (int i = 0; i < ToneQueue::kCapacity; ++i) ASSERT_TRUE(queue.Push({100 + i, 1000}));
  EXPECT_FALSE(queue.Push({1, 1}));
  for (int i = 0; i < ToneQueue::kCapacity; ++i) {
    Tone tone;
    ASSERT_TRUE(queue.Pop(tone));
    EXPECT_EQ(tone.frequencyHz, 100 + i);
  }
  Tone tone;
  EXPECT_FALSE(queue.Pop(tone));
  EXPECT_TRUE(queue.empty());
}

}  // namespace
}  // namespace prismatollo
