// --record in the window: each key written down (host-common's
// KeyRecorder) at the moment the game reads it from the buffer, on the
// virtual PC's clock, so that the headless host replays it to the same
// screens. The host sees the buffer only at its waiting points: a key is
// about to be read when the platform asks for input with keys waiting, and
// was read if the buffer is one shorter at the next call. A key the game
// acts on by reading the clock (a challenge seeds its colours from it) is
// written down at that reading, which the replay then gives it at the same
// virtual time.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "host/common/key_recorder.h"
#include "platform/keyboard.h"

namespace prismatollo {

class WindowKeyRecord {
 public:
  bool Open(const std::string& path, std::int64_t clockHundredths, std::int64_t countUs,
            std::string& error);
  bool isOpen() const { return recorder_.isOpen(); }

  // The host put `key` into the buffer.
  void Typed(const KeyString& key);
  // The platform asked for input at `timeUs` and will read the buffer's
  // first key, if any, next.
  void AboutToRead(const KeyBuffer& keys, std::int64_t timeUs);
  // At the next call: whether that key was read (or the buffer emptied).
  void Settle(const KeyBuffer& keys);
  // The game reads the clock at `timeUs`: a key read since the platform
  // asked for input counts from now, so that the replay, which reads the
  // clock as it takes the key, reads the same hundredth.
  void ClockRead(const KeyBuffer& keys, std::int64_t timeUs);

  bool Close(std::string& error);

 private:
  KeyRecorder recorder_;
  std::deque<KeyString> waiting_;  // what the buffer holds, oldest first
  bool reading_ = false;
  int sizeBefore_ = 0;
  std::int64_t readUs_ = 0;
};

}  // namespace prismatollo
