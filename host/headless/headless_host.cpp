#include "host/headless/headless_host.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

#include "host/common/gif_recorder.h"
#include "host/common/options.h"
#include "host/common/run_outputs.h"
#include "host/common/signals.h"
#include "host/common/wall_clock.h"
#include "platform/runtime.h"
#include "platform/time_units.h"

namespace prismatollo {

HeadlessHost::HeadlessHost(KeyScript script, std::int64_t clockStartHundredths)
    : script_(std::move(script)), clockStartHundredths_(clockStartHundredths) {}

std::int64_t HeadlessHost::TimeOfDayHundredths() {
  return TimeOfDayHundredthsAfter(clockStartHundredths_, nowUs_);
}

void HeadlessHost::TakeShot(const ScriptItem& item, const Display& display) {
  if (shotHandler_) shotHandler_(item.file, display);
}

bool HeadlessHost::TakeItem(const Display* display, KeyBuffer& keys) {
  const ScriptItem& item = script_[next_];
  switch (item.kind) {
    case ScriptItem::Kind::Wait:
      dueUs_ += item.waitUs;
      break;
    case ScriptItem::Kind::Shot:
      if (display == nullptr) return false;
      TakeShot(item, *display);
      break;
    case ScriptItem::Kind::Key:
      // A full buffer holds the key back; nothing of a script is dropped.
      if (!keys.Push(item.key)) return false;
      break;
  }
  ++next_;
  return true;
}

void HeadlessHost::TakeDueItems(std::int64_t untilUs, const Display* display, KeyBuffer& keys) {
  while (next_ < script_.size() && dueUs_ <= untilUs) {
    if (!TakeItem(display, keys)) return;
  }
}

void HeadlessHost::PumpInput(KeyBuffer& keys) {
  EndRunOnStopSignal();
  TakeDueItems(nowUs_, nullptr, keys);
}

void HeadlessHost::WaitUntil(std::int64_t untilUs, const Display& display, KeyBuffer& keys) {
  EndRunOnStopSignal();
  ShowPicture(display);
  // The program sleeps: every item that falls due meanwhile is taken as
  // the screen stands, which is the picture during the pause.
  TakeDueItems(untilUs, &display, keys);
  nowUs_ = std::max(nowUs_, untilUs);
}

void HeadlessHost::Idle(const Display& display, KeyBuffer& keys) {
  EndRunOnStopSignal();
  ShowPicture(display);
  while (next_ < script_.size()) {
    // Nothing happens while the program polls, so skip ahead to the item.
    nowUs_ = std::max(nowUs_, dueUs_);
    // One key at a time, so the program has acted on it before any later
    // shot is taken.
    const bool key = script_[next_].kind == ScriptItem::Kind::Key;
    if (!TakeItem(&display, keys) || key) return;
  }
  // A trailing wait still counts: the run lasts until it is over.
  nowUs_ = std::max(nowUs_, dueUs_);
  keysRanOut_ = true;
  ShowPicture(display);  // it stands until the end
  throw ProgramEnd{0};
}

void HeadlessHost::PlayTones(std::span<const Tone> tones, const Display& display, KeyBuffer& keys) {
  const std::int64_t startUs = nowUs_;
  std::int64_t toneStartUs = startUs;
  for (const Tone& tone : tones) {
    tones_.push_back(ToneRecord{toneStartUs, tone});
    toneStartUs += tone.durationUs;
  }
  WaitUntil(startUs + TotalDurationUs(tones), display, keys);
}

namespace {

// A headless run from the command line: the recording and the note on how
// the run ended come once the screens have ended.
class HeadlessRun final : public HeadlessHost {
 public:
  HeadlessRun(const Options& options, RunOutputs& outputs)
      : HeadlessHost(options.keys, options.clockHundredths),
        wav_(options.wav),
        verbose_(options.verbose) {
    SetShotHandler([&outputs](const std::string& file, const Display& display) {
      outputs.Screenshot(file, display);
    });
    std::string error;
    if (!options.gif.empty() && !gif_.Open(options.gif, error)) outputs.Failed(error);
    if (gif_.isOpen()) {
      SetPictureHandler(
          [this](const Display& display, std::int64_t timeUs) { gif_.AddFrame(display, timeUs); });
    }
  }

  void Finish(RunOutputs& outputs) override {
    std::string error;
    if (gif_.isOpen() && !gif_.Close(error)) outputs.Failed(error);
    if (!wav_.empty()) outputs.Recording(wav_, tones(), NowUs());
    if (verbose_) {
      std::fprintf(stderr, "prismatollo: %s after %.2f s of virtual time\n", HowItEnded().c_str(),
                   static_cast<double>(NowUs()) / kMicrosecondsPerSecond);
    }
  }

  void Ended(int status) override { status_ = status; }

 private:
  // "the keys ran out", "the game ended with error 24", ...
  std::string HowItEnded() const {
    if (status_ > StatusForSignal(0)) {
      const char* name = sigabbrev_np(status_ - StatusForSignal(0));
      return std::string("the run was stopped by SIG") + (name != nullptr ? name : "?");
    }
    if (status_ != 0) return "the game ended with error " + std::to_string(status_);
    return keysRanOut() ? "the keys ran out" : "the game ended";
  }

  std::string wav_;
  bool verbose_ = false;
  int status_ = 0;
  GifRecorder gif_;
};

}  // namespace

HostOpening OpenHeadless(const Options& options, RunOutputs& outputs) {
  return {std::make_unique<HeadlessRun>(options, outputs), {}};
}

}  // namespace prismatollo
