// Files written during and after a run: screenshots and recordings. A file
// that cannot be written is reported at once; the run goes on and ends with
// status 1 instead of 0.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "host/common/tone_record.h"
#include "platform/display.h"

namespace prismatollo {

class RunOutputs {
 public:
  void Screenshot(const std::string& path, const Display& display);
  void Recording(const std::string& path, std::span<const ToneRecord> tones, std::int64_t endUs);

  // Reports a failed output in one line and remembers it.
  void Failed(const std::string& error);

  // The run's status: `runStatus`, or 128 + the signal when a stop signal
  // came as the outputs were written, or 1 when the run succeeded but an
  // output was not written.
  int Status(int runStatus) const;

 private:
  Frame frame_;  // reused by every screenshot
  bool failed_ = false;
};

// Writes "prismatollo: LINE" on standard error.
void SayError(const std::string& line);

}  // namespace prismatollo
