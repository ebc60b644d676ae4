// A tone as it sounded: when it started and what it was. The headless host
// keeps one per tone; the WAV writer turns them into the speaker's signal.
#pragma once

#include <cstdint>

#include "platform/sound.h"

namespace prismatollo {

struct ToneRecord {
  std::int64_t startUs = 0;
  Tone tone;
};

}  // namespace prismatollo
