#include "host/window/window_sound_capture.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

namespace prismatollo {

namespace {

constexpr std::size_t kRingSamples = 1u << 17;  // nearly 3 s at 48 kHz
constexpr int kHeaderBytes = 44;
constexpr int kBytesPerSample = 2;
constexpr float kFullScale = 32767.0F;

void PutLittle(std::uint8_t* at, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// The canonical 44-byte header of a mono 16-bit PCM file.
void Header(std::uint8_t (&header)[kHeaderBytes], int rateHz, std::uint32_t samples) {
  const std::uint32_t dataBytes = samples * kBytesPerSample;
  std::memcpy(header, "RIFF", 4);
  PutLittle(header + 4, 36 + dataBytes, 4);
  std::memcpy(header + 8, "WAVEfmt ", 8);
  PutLittle(header + 16, 16, 4);
  PutLittle(header + 20, 1, 2);  // PCM
  PutLittle(header + 22, 1, 2);  // mono
  PutLittle(header + 24, static_cast<std::uint32_t>(rateHz), 4);
  PutLittle(header + 28, static_cast<std::uint32_t>(rateHz) * kBytesPerSample, 4);
  PutLittle(header + 32, kBytesPerSample, 2);
  PutLittle(header + 34, 16, 2);
  std::memcpy(header + 36, "data", 4);
  PutLittle(header + 40, dataBytes, 4);
}

int LastError() {
  return errno != 0 ? errno : EIO;
}

}  // namespace

void SampleRing::Prepare() {
  if (ring_.empty()) ring_.resize(kRingSamples);
}

void SampleRing::Write(std::span<const float> samples) {
  if (ring_.empty()) return;
  const std::size_t written = written_.load(std::memory_order_relaxed);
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
  temporaryPath_ = path + ".part";
  file_ = std::fopen(temporaryPath_.c_str(), "wbx");
  if (file_ == nullptr) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  sampleRateHz_ = sampleRateHz;
  samples_ = 0;
  writeErrno_ = 0;
  std::uint8_t header[kHeaderBytes];
  Header(header, sampleRateHz_, 0);
  if (std::fwrite(header, 1, kHeaderBytes, file_) != kHeaderBytes) writeErrno_ = LastError();
  return true;
}

void SoundCapture::Append(std::span<const float> samples) {
  if (file_ == nullptr || writeErrno_ != 0 || samples.empty()) return;
  scratch_.resize(samples.size());
  for (std::size_t i = 0; i < samples.size(); ++i) {
    scratch_[i] =
        static_cast<std::int16_t>(std::lround(std::clamp(samples[i], -1.0F, 1.0F) * kFullScale));
  }
  if (std::fwrite(scratch_.data(), kBytesPerSample, scratch_.size(), file_) != scratch_.size()) {
    writeErrno_ = LastError();
    return;
  }
  samples_ += static_cast<std::uint32_t>(samples.size());
}

bool SoundCapture::Close(std::string& error) {
  if (file_ == nullptr) return false;
  std::uint8_t header[kHeaderBytes];
  Header(header, sampleRateHz_, samples_);
  if (writeErrno_ == 0 &&
      (std::fseek(file_, 0, SEEK_SET) != 0 ||
       std::fwrite(header, 1, kHeaderBytes, file_) != kHeaderBytes || std::fflush(file_) != 0)) {
    writeErrno_ = LastError();
  }
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  if (writeErrno_ == 0 && !closed) writeErrno_ = LastError();
  if (writeErrno_ == 0 && std::rename(temporaryPath_.c_str(), path_.c_str()) != 0) {
    writeErrno_ = LastError();
  }
  if (writeErrno_ != 0) {
    error = "cannot write " + path_ + ": " + std::strerror(writeErrno_);
    unlink(temporaryPath_.c_str());
    return false;
  }
  return true;
}

void SoundCapture::Abandon() {
  if (file_ == nullptr) return;
  std::fclose(file_);
  file_ = nullptr;
  unlink(temporaryPath_.c_str());
}

}  // namespace prismatollo
