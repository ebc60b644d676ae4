#include "host/terminal/terminal_frames.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/runtime.h"
#include "platform/time_units.h"

namespace prismatollo {

namespace {

constexpr std::int64_t kFramePeriodUs = kMicrosecondsPerSecond / 30;  // at most 30 frames a second
constexpr int kTerminalLostStatus = 1;

[[noreturn]] void TerminalLost(int error) {
  std::fprintf(stderr, "prismatollo: the terminal is gone (%s)\n", std::strerror(error));
  throw ProgramEnd{kTerminalLostStatus};
}

}  // namespace

TerminalFrames::TerminalFrames(ColourDepth depth, PictureProtocol protocol, CharacterSet characters,
                               SixelBottomRow sixelBottom, TerminalSession& session,
                               const RunClock& clock)
    : screen_(std::make_unique<TerminalScreen>(depth, protocol, characters, sixelBottom)),
      session_(session),
      clock_(clock),
      pacer_(kFramePeriodUs) {}

void TerminalFrames::Reset(TerminalSize size) {
  screen_->Reset(size);
  needsRedraw_ = true;
}

bool TerminalFrames::FrameWaiting(const Display& display) const {
  return needsRedraw_ || display.generation() != shownGeneration_;
}

std::int64_t TerminalFrames::NextPresentTime(const Display& display, std::int64_t nowUs,
                                             std::int64_t deadlineUs) const {
  if (writing()) return kNoTime;  // the link is busy: this frame is dropped
  if (!FrameWaiting(display)) return kNoTime;
  return pacer_.NextTime(nowUs, deadlineUs);
}

void TerminalFrames::PresentIfDue(const Display& display, std::int64_t deadlineUs) {
  const std::int64_t nowUs = clock_.ElapsedUs();
  const std::int64_t due = NextPresentTime(display, nowUs, deadlineUs);
  if (due != kNoTime && nowUs >= due) Present(display);
}

void TerminalFrames::Present(const Display& display) {
  const std::int64_t beginUs = clock_.ElapsedUs();
  frame_.clear();
  screen_->Update(display, frame_);
  shownGeneration_ = display.generation();
  needsRedraw_ = false;
  if (!frame_.empty()) {
    pending_.swap(frame_);
    WritePending();
  }
  pacer_.Shown(beginUs, clock_.ElapsedUs());
}

void TerminalFrames::WritePending() {
  if (pending_.empty()) return;
  // One write for the frame; what a slow link cannot take now goes when it
  // can, and no new frame is made meanwhile.
  const ssize_t written = session_.WriteSome(pending_);
  if (written < 0 && errno != EAGAIN && errno != EINTR) TerminalLost(errno);
  if (written > 0) pending_.erase(0, static_cast<std::size_t>(written));
  // Should the terminal be given back now, this frame is cut short there.
  session_.NoteFrameCut(!pending_.empty());
}

}  // namespace prismatollo
