// Recordings: the speaker's drive signal of a headless run as a WAV file.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "host/common/speaker_level.h"
#include "host/common/tone_record.h"
#include "platform/time_units.h"

namespace prismatollo {

constexpr int kWavSampleRateHz = 44100;

// The sample that starts at or just before `timeUs`: floor(t * rate / 1 s).
constexpr std::int64_t WavSampleAt(std::int64_t timeUs) {
  return timeUs * kWavSampleRateHz / kMicrosecondsPerSecond;
}

constexpr int kWavHeaderBytes = 44;
constexpr int kWavBytesPerSample = 2;

// The canonical 44-byte header of a 16-bit PCM mono file of `samples`
// samples at `sampleRateHz`, for the headless recording and the window's
// sound capture alike.
std::array<unsigned char, kWavHeaderBytes> WavHeader(int sampleRateHz, std::uint32_t samples);

// Writes 16-bit PCM mono at 44100 Hz from time 0 to `end_us`: a square wave
// of +-kSpeakerAmplitude while a tone with a frequency sounds, its phase
// starting afresh with each tone, and exact zeros otherwise. Returns false
// and sets `error` to a one-line reason when the file cannot be written.
bool WriteSpeakerWav(const std::string& path, std::span<const ToneRecord> tones, std::int64_t endUs,
                     std::string& error);

}  // namespace prismatollo
