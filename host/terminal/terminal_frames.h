// The frames of a terminal host: made from the display at most once a
// frame period, and written without ever blocking. What a slow link cannot
// take now goes when it can, and no new frame is made meanwhile.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "host/common/frame_pacer.h"
#include "host/common/run_clock.h"
#include "host/terminal/terminal_screen.h"
#include "host/terminal/terminal_session.h"
#include "platform/display.h"

namespace prismatollo {

class TerminalFrames {
 public:
  // Frames for a terminal written to `outputFd` (non-blocking), timed on
  // `clock`.
  TerminalFrames(ColourDepth depth, PictureProtocol protocol, CharacterSet characters,
                 SixelBottomRow sixelBottom, TerminalSession& session, const RunClock& clock);

  // The terminal has this size and shows nothing known: the next frame
  // sends everything.
  void Reset(TerminalSize size);

  std::int64_t periodUs() const { return pacer_.periodUs(); }
  // Part of the last frame is still to be written.
  bool writing() const { return !pending_.empty(); }
  // Whether the terminal shows something else than the display has.
  bool FrameWaiting(const Display& display) const;
  // When the next frame may be made (on the clock), or kNoTime when none is
  // wanted before `deadlineUs` or the last one is still being written.
  std::int64_t NextPresentTime(const Display& display, std::int64_t nowUs,
                               std::int64_t deadlineUs) const;
  void PresentIfDue(const Display& display, std::int64_t deadlineUs);
  void Present(const Display& display);
  // Writes what the link takes now of the frame being written. Ends the
  // run (status 1) when the terminal is gone.
  void WritePending();
  // Forgets the rest of the frame being written: the terminal is given
  // back meanwhile, and shows nothing known after.
  void DropPending() { pending_.clear(); }

 private:
  std::unique_ptr<TerminalScreen> screen_;
  TerminalSession& session_;
  const RunClock& clock_;
  FramePacer pacer_;
  std::string frame_;    // scratch for one frame's bytes
  std::string pending_;  // the part of the last frame not yet written
  std::uint64_t shownGeneration_ = 0;
  bool needsRedraw_ = true;
};

}  // namespace prismatollo
