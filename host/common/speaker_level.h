// How loud the speaker is in every host's output.
#pragma once

#include <cstdint>

namespace prismatollo {

// The square wave's amplitude in a 16-bit sample: a moderate volume, well
// clear of clipping.
constexpr std::int16_t kSpeakerAmplitude = 8000;

// The same amplitude as a fraction of full scale, for float output.
constexpr float kSpeakerAmplitudeFraction = kSpeakerAmplitude / 32768.0f;

}  // namespace prismatollo
