#include "host/headless_host.h"

#include <algorithm>
#include <utility>

#include "host/signals.h"
#include "platform/runtime.h"

namespace prismatollo {

namespace {

constexpr std::int64_t kMicrosecondsPerHundredth = 10000;
constexpr std::int64_t kHundredthsPerDay = 24LL * 60 * 60 * 100;
constexpr int kSignalStatusBase = 128;  // exit status of a run stopped by a signal

void CheckStopSignal() {
  if (const int signo = PendingStopSignal(); signo != 0)
    throw ProgramEnd{kSignalStatusBase + signo};
}

}  // namespace

HeadlessHost::HeadlessHost(KeyScript script, std::int64_t clockStartHundredths)
    : script_(std::move(script)), clockStartHundredths_(clockStartHundredths) {}

std::int64_t HeadlessHost::TimeOfDayHundredths() {
  return (clockStartHundredths_ + now_us_ / kMicrosecondsPerHundredth) % kHundredthsPerDay;
}

void HeadlessHost::TakeShot(const ScriptItem& item, const Display& display) {
  if (shotHandler_) shotHandler_(item.file, display);
}

void HeadlessHost::TakeDueItems(std::int64_t untilUs, const Display* display, KeyBuffer& keys) {
  while (next_ < script_.size() && due_us_ <= untilUs) {
    const ScriptItem& item = script_[next_];
    switch (item.kind) {
      case ScriptItem::Kind::Wait:
        due_us_ += item.waitUs;
        break;
      case ScriptItem::Kind::Shot:
        if (display == nullptr) return;
        TakeShot(item, *display);
        break;
      case ScriptItem::Kind::Key:
        // A full buffer holds the key back; nothing of a script is dropped.
        if (!keys.Push(item.key)) return;
        break;
    }
    ++next_;
  }
}

void HeadlessHost::PumpInput(KeyBuffer& keys) {
  CheckStopSignal();
  TakeDueItems(now_us_, nullptr, keys);
}

void HeadlessHost::WaitUntil(std::int64_t untilUs, const Display& display, KeyBuffer& keys) {
  CheckStopSignal();
  // The program sleeps: every item that falls due meanwhile is taken as
  // the screen stands, which is the picture during the pause.
  TakeDueItems(untilUs, &display, keys);
  now_us_ = std::max(now_us_, untilUs);
}

void HeadlessHost::Idle(const Display& display, KeyBuffer& keys) {
  CheckStopSignal();
  while (next_ < script_.size()) {
    // Nothing happens while the program polls, so skip ahead to the item.
    now_us_ = std::max(now_us_, due_us_);
    const ScriptItem& item = script_[next_];
    switch (item.kind) {
      case ScriptItem::Kind::Wait:
        due_us_ += item.waitUs;
        break;
      case ScriptItem::Kind::Shot:
        TakeShot(item, display);
        break;
      case ScriptItem::Kind::Key:
        // One key at a time, so the program has acted on it before any
        // later shot is taken.
        if (!keys.Push(item.key)) return;
        ++next_;
        return;
    }
    ++next_;
  }
  // A trailing wait still counts: the run lasts until it is over.
  now_us_ = std::max(now_us_, due_us_);
  keysRanOut_ = true;
  throw ProgramEnd{0};
}

void HeadlessHost::PlayTones(std::span<const Tone> tones, const Display& display, KeyBuffer& keys) {
  std::int64_t startUs = now_us_;
  for (const Tone& tone : tones) {
    tones_.push_back(ToneRecord{startUs, tone});
    startUs += tone.durationUs;
  }
  WaitUntil(startUs, display, keys);
}

}  // namespace prismatollo
