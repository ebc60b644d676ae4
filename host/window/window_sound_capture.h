// Capturing the speaker as the window plays it (Ctrl+F6): the audio
// callback copies each buffer it hands to the device into a ring, and the
// event loop moves them on into a 16-bit PCM WAV file at the device's rate.
// The file is written as an OutputFile, renamed into place when the
// capture ends, so a failed capture never leaves half a file.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "host/common/output_file.h"
#include "host/common/sdl_speaker.h"

namespace prismatollo {

// One writer (the audio callback), one reader (the event loop); what does
// not fit is dropped, never waited for.
class SampleRing final : public SampleTap {
 public:
  // Takes its room (some 0.5 MB) the first time a capture needs it.
  void Prepare();
  void Write(std::span<const float> samples) override;
  // Moves what is waiting into `out` (appended).
  void Drain(std::vector<float>& out);

 private:
  std::vector<float> ring_;
  std::atomic<std::size_t> written_{0};
  std::atomic<std::size_t> read_{0};
};

class SoundCapture {
 public:
  SoundCapture() = default;
  SoundCapture(const SoundCapture&) = delete;
  SoundCapture& operator=(const SoundCapture&) = delete;
  ~SoundCapture();  // a capture never finished is thrown away

  // False with a one-line reason when the file cannot be started.
  bool Open(const std::string& path, int sampleRateHz, std::string& error);
  bool isOpen() const { return file_.isOpen(); }
  const std::string& path() const { return path_; }

  void Append(std::span<const float> samples);
  // Finishes the header and puts the file in place; false with a reason.
  bool Close(std::string& error);

 private:
  void Abandon();

  std::string path_;
  OutputFile file_;
  int sampleRateHz_ = 0;
  std::uint32_t samples_ = 0;
  int writeErrno_ = 0;
  std::vector<std::int16_t> scratch_;
};

}  // namespace prismatollo
