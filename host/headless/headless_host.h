// A host without window or sound device: a virtual clock that moves only
// when the program waits, and keys typed from a script.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/common/key_script.h"
#include "host/common/program_host.h"
#include "host/common/tone_record.h"

namespace prismatollo {

class HeadlessHost : public ProgramHost {
 public:
  using ToneRecord = prismatollo::ToneRecord;
  using ShotHandler = std::function<void(const std::string& file, const Display& display)>;
  using PictureHandler = std::function<void(const Display& display, std::int64_t timeUs)>;

  explicit HeadlessHost(KeyScript script, std::int64_t clockStartHundredths = 0);

  std::int64_t NowUs() override { return nowUs_; }
  std::int64_t TimeOfDayHundredths() override;
  void PumpInput(KeyBuffer& keys) override;
  void WaitUntil(std::int64_t untilUs, const Display& display, KeyBuffer& keys) override;
  void Idle(const Display& display, KeyBuffer& keys) override;
  void PlayTones(std::span<const Tone> tones, const Display& display, KeyBuffer& keys) override;

  // Called for each shot:FILE item when its time comes (main writes a PNG).
  void SetShotHandler(ShotHandler handler) { shotHandler_ = std::move(handler); }
  // Called with the picture as it stands and the virtual time each time the
  // program starts to wait, and when the run ends (a GIF is recorded so).
  void SetPictureHandler(PictureHandler handler) { pictureHandler_ = std::move(handler); }

  void Shutdown(const Display& display) override { ShowPicture(display); }

  const std::vector<ToneRecord>& tones() const { return tones_; }
  bool keysRanOut() const { return keysRanOut_; }
  std::size_t itemsLeft() const { return script_.size() - next_; }

 private:
  // Takes the items due by `until_us`, in order. Stops at a key that finds
  // the buffer full (it and all after it wait for room) and, when there is
  // no display to take it from, at a shot.
  void TakeDueItems(std::int64_t untilUs, const Display* display, KeyBuffer& keys);
  // Takes the next item; false when it must wait (a key that finds the
  // buffer full, a shot with no display to take it from).
  bool TakeItem(const Display* display, KeyBuffer& keys);
  void TakeShot(const ScriptItem& item, const Display& display);
  void ShowPicture(const Display& display) {
    if (pictureHandler_) pictureHandler_(display, nowUs_);
  }

  KeyScript script_;
  std::size_t next_ = 0;
  std::int64_t dueUs_ = 0;  // due time of script_[next_]
  std::int64_t nowUs_ = 0;
  std::int64_t clockStartHundredths_ = 0;
  std::vector<ToneRecord> tones_;
  ShotHandler shotHandler_;
  PictureHandler pictureHandler_;
  bool keysRanOut_ = false;
};

// The headless host of a command line: its keys, its clock, screenshots at
// the script's shot items, and the --wav recording once the run has ended.
HostOpening OpenHeadless(const Options& options, RunOutputs& outputs);

}  // namespace prismatollo
