/*
 * Renders a list of timed tones as a square wave and writes it as a WAV file. The end time fixes
 * the sample count beforehand, so the header can go out first with its final sizes. WriteSignal
 * then walks the tones in order, filling gaps with zeros, and hands each sample to a SampleWriter.
 * Write failures come back as false up to WriteSpeakerWav, which passes an error code to Commit.
 */
#include "host/common/wav_writer.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#include "host/common/output_file.h"

namespace prismatollo {

namespace {

constexpr int kChannels = 1;
constexpr int kBitsPerSample = 16;
constexpr int kBytesPerSample = kWavBytesPerSample;
// 4 + (8 + 16) + 8 bytes.
constexpr std::uint32_t kHeaderBytesAfterRiffSize =
    36;  // "WAVE", the fmt chunk, the data chunk's header
constexpr std::uint32_t kPcmFormatChunkBytes = 16;
constexpr std::uint32_t kPcmFormat = 1;
constexpr std::size_t kChunkSamples = 1 << 16;

// Little-endian sample bytes, buffered and written a chunk at a time.
class SampleWriter {
 public:
  explicit SampleWriter(std::FILE* file) : file_(file) { buffer_.reserve(kChunkSamples * 2); }

  // True may only mean that the sample is buffered; a last Flush is needed to write the rest.
  bool Put(std::int16_t sample) {
    const auto bits = static_cast<std::uint16_t>(sample);
    buffer_.push_back(static_cast<unsigned char>(bits & 0xFF));
    buffer_.push_back(static_cast<unsigned char>(bits >> 8));
    return buffer_.size() < kChunkSamples * 2 || Flush();
  }

  bool Flush() {
    const bool ok = std::fwrite(buffer_.data(), 1, buffer_.size(), file_) == buffer_.size();
    buffer_.clear();
    return ok;
  }

 private:
  std::FILE* file_;
  std::vector<unsigned char> buffer_;
};

// Writes the samples from 0 to `total`; false on a write error.
bool WriteSignal(SampleWriter& out, std::span<const ToneRecord> tones, std::int64_t total) {
  // The next sample to write. It only moves forward, so the records must come in order of start,
  // and a tone that overlaps the one before loses the samples already written.
  std::int64_t at = 0;
  for (const ToneRecord& record : tones) {
    const std::int64_t first = WavSampleAt(record.startUs);
    // Both ends are rounded from absolute times, so rounding does not build up: three 100 us tones
    // in a row take 4, 4 and 5 samples.
    const std::int64_t end = std::min(total, WavSampleAt(record.startUs + record.tone.durationUs));
    for (; at < std::min(first, end); ++at) {
      if (!out.Put(0)) return false;
    }
    const std::int64_t frequencyHz = record.tone.frequencyHz;
    for (; at < end; ++at) {
      if (frequencyHz <= 0) {
        if (!out.Put(0)) return false;
        continue;
      }
      // Which half period of this tone the sample falls in, counted from
      // the tone's first sample.
      const std::int64_t halfPeriod = 2 * (at - first) * frequencyHz / kWavSampleRateHz;
      const std::int16_t level = halfPeriod % 2 == 0 ? kSpeakerAmplitude : -kSpeakerAmplitude;
      if (!out.Put(level)) return false;
    }
  }
  for (; at < total; ++at) {
    if (!out.Put(0)) return false;
  }
  return out.Flush();
}

}  // namespace

std::array<unsigned char, kWavHeaderBytes> WavHeader(int sampleRateHz, std::uint32_t samples) {
  std::array<unsigned char, kWavHeaderBytes> header{};
  std::size_t at = 0;
  auto tag = [&](const char(&name)[5]) {
    std::memcpy(header.data() + at, name, 4);
    at += 4;
  };
  // Lowest byte first: 44100, or 0xAC44, is stored in four bytes as 44 AC 00 00.
  auto little = [&](std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) header[at++] = static_cast<unsigned char>(value >> (8 * i));
  };
  // This and the RIFF size must fit in 32 bits; WriteSpeakerWav checks that before it calls.
  const std::uint32_t dataBytes = samples * kBytesPerSample;
  const auto rateHz = static_cast<std::uint32_t>(sampleRateHz);
  tag("RIFF");
  little(kHeaderBytesAfterRiffSize + dataBytes, 4);
  tag("WAVE");
  tag("fmt ");
  little(kPcmFormatChunkBytes, 4);
  little(kPcmFormat, 2);
  little(kChannels, 2);
  little(rateHz, 4);
  little(rateHz * kChannels * kBytesPerSample, 4);
  little(kChannels * kBytesPerSample, 2);
  little(kBitsPerSample, 2);
  tag("data");
  little(dataBytes, 4);
  return header;
}

bool WriteSpeakerWav(const std::string& path, std::span<const ToneRecord> tones, std::int64_t endUs,
                     std::string& error) {
  const std::string where = "cannot write " + path + ": ";
  const std::int64_t total = WavSampleAt(std::max<std::int64_t>(endUs, 0));
  constexpr std::int64_t kMaxDataBytes =
      std::numeric_limits<std::uint32_t>::max() - kHeaderBytesAfterRiffSize;
  // The sizes in the header are 32-bit, which at 44100 Hz allows about 13.5 hours. Checked before
  // Open, so a run that is too long never gets as far as the file.
  if (total * kBytesPerSample > kMaxDataBytes) {
    error = where + "the run is too long for a WAV file";
    return false;
  }
  const auto sampleCount = static_cast<std::uint32_t>(total);

  OutputFile out;
  if (!out.Open(path, error)) return false;
  const std::array<unsigned char, kWavHeaderBytes> header =
      WavHeader(kWavSampleRateHz, sampleCount);
  SampleWriter samples(out.file());
  const bool ok = std::fwrite(header.data(), 1, header.size(), out.file()) == header.size() &&
                  WriteSignal(samples, tones, total);
  // EIO stands in when errno is 0, so that a failed write is not passed on as success.
  return out.Commit(error, ok ? 0 : (errno != 0 ? errno : EIO));
}

}  // namespace prismatollo
