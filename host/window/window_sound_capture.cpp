/*
 * Carries the speaker's samples from the audio callback to a 16-bit WAV file. The callback's
 * thread puts floats into the ring with Write and the event loop takes them out with Drain,
 * sharing only two atomic counters. SoundCapture then turns them into integers, Append by Append,
 * between an Open and a Close. The first write error is kept, stops further writing and reaches
 * the caller through Close.
 */
#include "host/window/window_sound_capture.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "host/common/wav_writer.h"

namespace prismatollo {

namespace {

// 131,072 floats take 524,288 bytes. A power of two keeps the modulo indexing right even if the
// running counters wrap.
constexpr std::size_t kRingSamples = 1u << 17;  // nearly 3 s at 48 kHz
constexpr float kFullScale = 32767.0F;

int LastError() {
  return errno != 0 ? errno : EIO;
}

}  // namespace

// Sized once and never moved afterwards, so call it before the callback can reach the ring:
// resizing is not guarded against Write.
void SampleRing::Prepare() {
  if (ring_.empty()) ring_.resize(kRingSamples);
}

void SampleRing::Write(std::span<const float> samples) {
  if (ring_.empty()) return;
  const std::size_t written = written_.load(std::memory_order_relaxed);
  // The counters only grow: with 131,000 written and 100 read, 130,900 wait and 172 fit.
  const std::size_t room = ring_.size() - (written - read_.load(std::memory_order_acquire));
  const std::size_t count = std::min(room, samples.size());
  for (std::size_t i = 0; i < count; ++i) ring_[(written + i) % ring_.size()] = samples[i];
  written_.store(written + count, std::memory_order_release);
}

void SampleRing::Drain(std::vector<float>& out) {
  if (ring_.empty()) return;
  const std::size_t read = read_.load(std::memory_order_relaxed);
  const std::size_t written = written_.load(std::memory_order_acquire);
  for (std::size_t at = read; at != written; ++at) out.push_back(ring_[at % ring_.size()]);
  read_.store(written, std::memory_order_release);
}

SoundCapture::~SoundCapture() {
  Abandon();
}

bool SoundCapture::Open(const std::string& path, int sampleRateHz, std::string& error) {
  Abandon();
  path_ = path;
  if (!file_.Open(path, error, OutputTarget::RegularFile)) return false;
  sampleRateHz_ = sampleRateHz;
  samples_ = 0;
  writeErrno_ = 0;
  // The length is not known yet, so this header holds the space until Close overwrites it.
  const auto header = WavHeader(sampleRateHz_, 0);
  if (std::fwrite(header.data(), 1, header.size(), file_.file()) != header.size()) {
    writeErrno_ = LastError();
  }
  return true;
}

void SoundCapture::Append(std::span<const float> samples) {
  if (!file_.isOpen() || writeErrno_ != 0 || samples.empty()) return;
  scratch_.resize(samples.size());
  for (std::size_t i = 0; i < samples.size(); ++i) {
    // Clamping comes first, so 1.2 gives 32767 and does not overflow; 0.5 gives 16384.
    scratch_[i] =
        static_cast<std::int16_t>(std::lround(std::clamp(samples[i], -1.0F, 1.0F) * kFullScale));
  }
  if (std::fwrite(scratch_.data(), kWavBytesPerSample, scratch_.size(), file_.file()) !=
      scratch_.size()) {
    writeErrno_ = LastError();
    return;
  }
  samples_ += static_cast<std::uint32_t>(samples.size());
}

bool SoundCapture::Close(std::string& error) {
  if (!file_.isOpen()) return false;
  const auto header = WavHeader(sampleRateHz_, samples_);
  if (writeErrno_ == 0 &&
      (std::fseek(file_.file(), 0, SEEK_SET) != 0 ||
       std::fwrite(header.data(), 1, header.size(), file_.file()) != header.size())) {
    writeErrno_ = LastError();
  }
  return file_.Commit(error, writeErrno_);
}

void SoundCapture::Abandon() {
  file_.Discard();
}

}  // namespace prismatollo
