// A host without window or sound device: a virtual clock that moves only
// when the program waits, and keys typed from a script.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/key_script.h"

namespace prismatollo {

class HeadlessHost : public Host {
 public:
  struct ToneRecord {
    std::int64_t startUs = 0;
    Tone tone;
  };
  using ShotHandler = std::function<void(const std::string& file, const Display& display)>;

  explicit HeadlessHost(KeyScript script, std::int64_t clockStartHundredths = 0);

  std::int64_t NowUs() override { return now_us_; }
  std::int64_t TimeOfDayHundredths() override;
  void PumpInput(KeyBuffer& keys) override;
  void WaitUntil(std::int64_t untilUs, const Display& display, KeyBuffer& keys) override;
  void Idle(const Display& display, KeyBuffer& keys) override;
  void PlayTones(std::span<const Tone> tones, const Display& display, KeyBuffer& keys) override;

  // Called for each shot:FILE item when its time comes (main writes a PNG).
  void SetShotHandler(ShotHandler handler) { shotHandler_ = std::move(handler); }

  const std::vector<ToneRecord>& tones() const { return tones_; }
  bool keysRanOut() const { return keysRanOut_; }
  std::size_t itemsLeft() const { return script_.size() - next_; }

 private:
  // Takes the items due by `until_us`, in order. Stops at a key that finds
  // the buffer full (it and all after it wait for room) and, when there is
  // no display to take it from, at a shot.
  void TakeDueItems(std::int64_t untilUs, const Display* display, KeyBuffer& keys);
  void TakeShot(const ScriptItem& item, const Display& display);

  KeyScript script_;
  std::size_t next_ = 0;
  std::int64_t due_us_ = 0;  // due time of script_[next_]
  std::int64_t now_us_ = 0;
  std::int64_t clockStartHundredths_ = 0;
  std::vector<ToneRecord> tones_;
  ShotHandler shotHandler_;
  bool keysRanOut_ = false;
};

}  // namespace prismatollo
