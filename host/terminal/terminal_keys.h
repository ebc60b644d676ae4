// Keys from a terminal's byte stream: characters, control codes and the
// escape sequences of xterm-like terminals, the Linux console and tmux,
// turned into the key strings the window host gives for the same keys.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/keyboard.h"

namespace prismatollo {

// An ESC with nothing after it for this long since it came is the ESC key,
// not the start of a sequence.
constexpr std::int64_t kEscapeWaitUs = 50'000;
// Ctrl+Z: with the terminal in raw mode the stop key arrives as this byte.
constexpr char kStopKey = 26;

struct TerminalKey {
  enum class Kind { Key, Interrupt };
  Kind kind = Kind::Key;
  KeyString key;  // for Kind::Key
};

class TerminalKeyDecoder {
 public:
  // Bytes as read from the terminal, at `nowUs` on the host's clock.
  void Feed(std::string_view bytes, std::int64_t nowUs = 0);

  // The next key whose bytes have all come; false when there is none yet.
  // A lone ESC, or the start of a sequence, at the end of what came waits
  // for more bytes unless `escapeWaitOver` says the short wait for them has
  // passed: then it is the ESC key and what follows it is read anew.
  bool Next(TerminalKey& key, bool escapeWaitOver);
  // The same, each ESC waiting kEscapeWaitUs from when it came itself.
  bool NextAt(TerminalKey& key, std::int64_t nowUs);
  // When the ESC waiting now becomes the ESC key; kNoTime when none waits.
  std::int64_t EscapeDeadlineUs() const;

  // An ESC waits to be told apart from the start of a sequence.
  bool escapeWaiting() const { return read_ < pending_.size() && pending_[read_] == '\x1B'; }

 private:
  enum class Step { Produced, Skipped, Incomplete };
  Step DecodeAt(std::size_t& at, TerminalKey& key) const;
  Step DecodeEscape(std::size_t& at, TerminalKey& key) const;
  Step DecodeSs3(std::size_t& at, TerminalKey& key) const;  // ESC O and a letter
  Step DecodeCsi(std::size_t& at, TerminalKey& key) const;  // ESC [, parameters, a final byte
  template <typename WaitOver>
  bool NextKey(TerminalKey& key, WaitOver waitOver);

  std::string pending_;
  std::vector<std::int64_t> arrivalUs_;  // when each byte of pending_ came
  std::size_t read_ = 0;
};

}  // namespace prismatollo
