/*
 * Turns queued tones into audio samples. Render takes the next tone when the current one has no
 * samples left, has StartTone work out its length, harmonics and phase step, and sums those
 * harmonics one sample at a time in SquareSample. The result passes through a high-pass and then a
 * low-pass section, whose state carries over from one call to the next. Tone lengths are exact
 * over a run of tones because the fraction of a sample left by one is added to the next.
 */
#include "host/common/speaker_synth.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/time_units.h"

namespace prismatollo {

namespace {

constexpr double kButterworthQ = std::numbers::sqrt2 / 2.0;
// Harmonics stay clear of the Nyquist frequency so none folds back.
constexpr double kNyquistMargin = 0.45;
// Filter state this small is silence; flushing it keeps denormals away.
constexpr double kDenormalFloor = 1e-20;

struct Coefficients {
  double b0, b1, b2, a0, a1, a2;
};

// Fills in only the a terms, which both filter kinds share; the b terms stay zero, and LowPass and
// HighPass supply their own.
Coefficients Prototype(double cutoffHz, double sampleRateHz) {
  const double w0 = 2.0 * std::numbers::pi * cutoffHz / sampleRateHz;
  const double alpha = std::sin(w0) / (2.0 * kButterworthQ);
  const double c = std::cos(w0);
  return {0.0, 0.0, 0.0, 1.0 + alpha, -2.0 * c, 1.0 - alpha};
}

}  // namespace

Biquad Biquad::Normalised(double b0, double b1, double b2, double a0, double a1, double a2) {
  Biquad f;
  f.b0_ = b0 / a0;
  f.b1_ = b1 / a0;
  f.b2_ = b2 / a0;
  f.a1_ = a1 / a0;
  f.a2_ = a2 / a0;
  return f;
}

// The b terms add up to 2(1 - c), the same as a0 + a1 + a2, so a constant input passes with gain
// 1.
Biquad Biquad::LowPass(double cutoffHz, double sampleRateHz) {
  const Coefficients k = Prototype(cutoffHz, sampleRateHz);
  const double c = std::cos(2.0 * std::numbers::pi * cutoffHz / sampleRateHz);
  return Normalised((1.0 - c) / 2.0, 1.0 - c, (1.0 - c) / 2.0, k.a0, k.a1, k.a2);
}

// Here the b terms add up to zero, so a constant input dies away to nothing.
Biquad Biquad::HighPass(double cutoffHz, double sampleRateHz) {
  const Coefficients k = Prototype(cutoffHz, sampleRateHz);
  const double c = std::cos(2.0 * std::numbers::pi * cutoffHz / sampleRateHz);
  return Normalised((1.0 + c) / 2.0, -(1.0 + c), (1.0 + c) / 2.0, k.a0, k.a1, k.a2);
}

double Biquad::Process(double x) {
  const double y = b0_ * x + z1_;
  // z1_ needs the z2_ of the previous sample, so it must be updated first.
  z1_ = b1_ * x - a1_ * y + z2_;
  z2_ = b2_ * x - a2_ * y;
  if (std::abs(z1_) < kDenormalFloor) z1_ = 0.0;
  if (std::abs(z2_) < kDenormalFloor) z2_ = 0.0;
  return y;
}

bool ToneQueue::Push(Tone tone) {
  if (count_ == kCapacity) return false;
  // The slot wraps round: with head_ 62 and count_ 5 the tone goes to 67 % 64 = 3.
  ring_[static_cast<std::size_t>((head_ + count_) % kCapacity)] = tone;
  ++count_;
  return true;
}

bool ToneQueue::Pop(Tone& tone) {
  if (count_ == 0) return false;
  tone = ring_[static_cast<std::size_t>(head_)];
  head_ = (head_ + 1) % kCapacity;
  --count_;
  return true;
}

// The filters are built from sampleRateHz_, not the argument, so the member must stay declared
// before them. At 8000 Hz the low-pass cutoff drops to 3600 Hz.
SpeakerSynth::SpeakerSynth(int sampleRateHz, float amplitude)
    : sampleRateHz_(sampleRateHz > 0 ? sampleRateHz : kSpeakerSampleRateHz),
      amplitude_(amplitude),
      highPass_(Biquad::HighPass(kSpeakerHighPassHz, sampleRateHz_)),
      lowPass_(Biquad::LowPass(std::min(kSpeakerLowPassHz, sampleRateHz_ * kNyquistMargin),
                               sampleRateHz_)) {}

// The filters keep their state, so the output dies away through them. A frequency of 0 makes the
// next tone start at phase 0.
void SpeakerSynth::Stop() {
  queue_.Clear();
  samplesLeft_ = 0;
  sampleRemainder_ = 0;
  frequencyHz_ = 0;
  harmonics_ = 0;
}

void SpeakerSynth::StartTone(const Tone& tone) {
  // At 48000 Hz a 10 us tone gives 480000: no sample, all remainder. An 11 us tone after it gives
  // 1008000: one sample, with 8000 carried on.
  const std::int64_t scaled =
      sampleRemainder_ + std::max<std::int64_t>(tone.durationUs, 0) * sampleRateHz_;
  samplesLeft_ = scaled / kMicrosecondsPerSecond;
  sampleRemainder_ = scaled % kMicrosecondsPerSecond;

  // For 440 Hz and a limit of 15000 Hz the sum below gives 17 harmonics, the highest being 33 *
  // 440 = 14520 Hz.
  const double limitHz = std::min(kSpeakerHarmonicLimitHz, sampleRateHz_ * kNyquistMargin);
  const int previousHz = frequencyHz_;
  frequencyHz_ = tone.frequencyHz > 0 ? tone.frequencyHz : 0;
  // Odd harmonics k with k * f below the limit: k = 1, 3, ..., 2n - 1.
  harmonics_ = frequencyHz_ > 0 && frequencyHz_ < limitHz
                   ? static_cast<int>((limitHz / frequencyHz_ + 1.0) / 2.0)
                   : 0;
  // A tone at or above the limit is played as silence of the same length.
  if (harmonics_ == 0) frequencyHz_ = 0;
  phaseStep_ = static_cast<double>(frequencyHz_) / sampleRateHz_;
  // A note after silence starts its wave afresh; a note after a note goes
  // on from where the wave stands, without a click.
  if (previousHz == 0) phase_ = 0.0;
}

double SpeakerSynth::SquareSample() {
  // sin(k x) for odd k by the recurrence s(k+2) = 2 cos(2x) s(k) - s(k-2),
  // summed as 4/pi * sum s(k)/k: the square wave without the harmonics
  // that would alias.
  const double x = 2.0 * std::numbers::pi * phase_;
  const double s1 = std::sin(x);
  const double twoCos2x = 2.0 * std::cos(2.0 * x);
  double previous = -s1;  // sin(-x)
  double current = s1;
  double sum = 0.0;
  for (int i = 0; i < harmonics_; ++i) {
    const int k = 2 * i + 1;
    sum += current / k;
    const double next = twoCos2x * current - previous;
    previous = current;
    current = next;
  }
  phase_ += phaseStep_;
  // One subtraction is enough: StartTone keeps the frequency below 0.45 of the sample rate, so a
  // step is less than half a cycle.
  if (phase_ >= 1.0) phase_ -= 1.0;
  return 4.0 / std::numbers::pi * sum;
}

void SpeakerSynth::Render(std::span<float> out) {
  for (float& sample : out) {
    // A loop, since a tone shorter than a sample may yield none and the next must then be taken at
    // once.
    while (samplesLeft_ == 0) {
      Tone tone;
      if (!queue_.Pop(tone)) {
        frequencyHz_ = 0;
        harmonics_ = 0;
        break;
      }
      StartTone(tone);
    }
    double x = 0.0;
    if (samplesLeft_ > 0) {
      if (frequencyHz_ > 0) x = amplitude_ * SquareSample();
      --samplesLeft_;
    }
    // Silence is filtered too, so the end of a tone rings out.
    const double y = lowPass_.Process(highPass_.Process(x));
    sample = static_cast<float>(std::clamp(y, -1.0, 1.0));
  }
}

}  // namespace prismatollo
