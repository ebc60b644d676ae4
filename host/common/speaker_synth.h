// The speaker's sound for an audio device, shared by the hosts that have
// one: tones become a band-limited square wave, shaped like the small cone
// of a PC speaker.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "host/common/speaker_level.h"
#include "platform/sound.h"
#include "platform/time_units.h"

namespace prismatollo {

constexpr int kSpeakerSampleRateHz = 48000;
constexpr int kSpeakerBufferSamples = 512;  // about 11 ms at 48 kHz: sight and sound together

// How late a tone handed to an audio device sounds: it waits up to one
// buffer for the device's callback, then plays after the buffer ahead of it.
constexpr std::int64_t OutputLatencyUs(int bufferSamples, int sampleRateHz) {
  return 2 * static_cast<std::int64_t>(bufferSamples) * kMicrosecondsPerSecond /
         (sampleRateHz > 1 ? sampleRateHz : 1);
}
// A small speaker barely moves air below this and its cone rolls off the
// highs above that.
constexpr double kSpeakerHighPassHz = 120.0;
constexpr double kSpeakerLowPassHz = 4500.0;
// Harmonics above this add nothing a small speaker can give back.
constexpr double kSpeakerHarmonicLimitHz = 15000.0;

// A second-order filter section (direct form II transposed).
class Biquad {
 public:
  static Biquad LowPass(double cutoffHz, double sampleRateHz);
  static Biquad HighPass(double cutoffHz, double sampleRateHz);
  double Process(double x);
  void Reset() { z1_ = z2_ = 0.0; }

 private:
  // The section for raw coefficients, scaled so that a0 is 1.
  static Biquad Normalised(double b0, double b1, double b2, double a0, double a1, double a2);

  double b0_ = 1.0, b1_ = 0.0, b2_ = 0.0, a1_ = 0.0, a2_ = 0.0;
  double z1_ = 0.0, z2_ = 0.0;
};

// Tones waiting for the audio device, oldest first; fixed room, so the
// audio thread never allocates.
class ToneQueue {
 public:
  static constexpr int kCapacity = 64;
  bool Push(Tone tone);  // false when full
  bool Pop(Tone& tone);  // false when empty
  bool empty() const { return count_ == 0; }
  int size() const { return count_; }
  void Clear() { head_ = count_ = 0; }

 private:
  std::array<Tone, kCapacity> ring_{};
  int head_ = 0;
  int count_ = 0;
};

// Plays queued tones one after another, then silence. Not thread-safe: the
// hosts call Queue and Stop with the audio device locked.
class SpeakerSynth {
 public:
  explicit SpeakerSynth(int sampleRateHz = kSpeakerSampleRateHz,
                        float amplitude = kSpeakerAmplitudeFraction);

  bool Queue(Tone tone) { return queue_.Push(tone); }
  // Drops the waiting tones and cuts the one sounding.
  void Stop();
  // Nothing waiting and nothing sounding.
  bool idle() const { return queue_.empty() && samplesLeft_ == 0; }
  int sampleRateHz() const { return sampleRateHz_; }

  // Fills `out` with the next samples (mono, -1 to 1).
  void Render(std::span<float> out);

 private:
  void StartTone(const Tone& tone);
  double SquareSample();

  int sampleRateHz_;
  double amplitude_;
  ToneQueue queue_;
  std::int64_t samplesLeft_ = 0;      // of the tone sounding
  std::int64_t sampleRemainder_ = 0;  // sub-sample time carried between tones (us * Hz)
  int frequencyHz_ = 0;
  int harmonics_ = 0;   // odd harmonics summed: 1, 3, ..., 2 * harmonics_ - 1
  double phase_ = 0.0;  // in cycles, 0 to 1
  double phaseStep_ = 0.0;
  Biquad highPass_;
  Biquad lowPass_;
};

}  // namespace prismatollo
