// The seam between the virtual PC and a real machine. The platform calls
// a host only at its waiting points; a host never sees a screen.
#pragma once

#include <cstdint>
#include <span>

#include "platform/display.h"
#include "platform/keyboard.h"
#include "platform/sound.h"

namespace prismatollo {

class Host {
 public:
  virtual ~Host() = default;

  // Microseconds since the run started: real time or virtual time.
  virtual std::int64_t NowUs() = 0;

  // Time of day in hundredths of a second since midnight.
  virtual std::int64_t TimeOfDayHundredths() = 0;

  // Moves keys typed so far into the buffer, without waiting.
  virtual void PumpInput(KeyBuffer& keys) = 0;

  // Waits until `until_us`, presenting the display and taking keys on
  // the way. May throw ProgramEnd.
  virtual void WaitUntil(std::int64_t untilUs, const Display& display, KeyBuffer& keys) = 0;

  // PollKey found nothing: show what changed and block until the next
  // frame is due or input arrives, so a tight polling loop costs little.
  // May throw ProgramEnd.
  virtual void Idle(const Display& display, KeyBuffer& keys) = 0;

  // Sounds the tones in the foreground and returns once they have sounded.
  virtual void PlayTones(std::span<const Tone> tones, const Display& display, KeyBuffer& keys) = 0;

  // The program has ended normally: stop sound, show the last frame.
  virtual void Shutdown(const Display& display) { (void)display; }
};

}  // namespace prismatollo
