#include "host/common/run_outputs.h"

#include <cstdio>

#include "host/common/png_writer.h"
#include "host/common/signals.h"
#include "host/common/wav_writer.h"

namespace prismatollo {

namespace {
constexpr int kOutputFailedStatus = 1;  // the run went on, but a file was not written
}  // namespace

void SayError(const std::string& line) {
  std::fprintf(stderr, "prismatollo: %s\n", line.c_str());
}

void RunOutputs::Screenshot(const std::string& path, const Display& display) {
  display.Render(frame_);
  std::string error;
  if (!WriteIndexedPng(path, frame_, error)) Failed(error);
}

void RunOutputs::Recording(const std::string& path, std::span<const ToneRecord> tones,
                           std::int64_t endUs) {
  std::string error;
  if (!WriteSpeakerWav(path, tones, endUs, error)) Failed(error);
}

void RunOutputs::Failed(const std::string& error) {
  // A write that a stop signal cut short is no fault of the file.
  if (PendingStopSignal() == 0) SayError(error);
  failed_ = true;
}

int RunOutputs::Status(int runStatus) const {
  // A stop while the outputs were written still decides how the run ended.
  if (runStatus == 0 && PendingStopSignal() != 0) return StatusForSignal(PendingStopSignal());
  return runStatus == 0 && failed_ ? kOutputFailedStatus : runStatus;
}

}  // namespace prismatollo
