// Keys from a terminal's byte stream: characters, control codes and the
// escape sequences of xterm-like terminals, the Linux console and tmux,
// turned into the key strings the window host gives for the same keys.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/keyboard.h"

namespace prismatollo {

struct TerminalKey {
  enum class Kind { Key, Interrupt };
  Kind kind = Kind::Key;
  KeyString key;  // for Kind::Key
};

class TerminalKeyDecoder {
 public:
  // Bytes as read from the terminal.
  void Feed(std::string_view bytes);

  // The next key whose bytes have all come; false when there is none yet.
  // A lone ESC, or the start of a sequence, at the end of what came waits
  // for more bytes unless `escapeWaitOver` says the short wait for them has
  // passed: then it is the ESC key and what follows it is read anew.
  bool Next(TerminalKey& key, bool escapeWaitOver);

  // An ESC waits to be told apart from the start of a sequence.
  bool escapeWaiting() const { return read_ < pending_.size() && pending_[read_] == '\x1B'; }

 private:
  enum class Step { Produced, Skipped, Incomplete };
  Step DecodeAt(std::size_t& at, TerminalKey& key) const;
  Step DecodeEscape(std::size_t& at, TerminalKey& key) const;
  Step DecodeSs3(std::size_t& at, TerminalKey& key) const;  // ESC O and a letter
  Step DecodeCsi(std::size_t& at, TerminalKey& key) const;  // ESC [, parameters, a final byte

  std::string pending_;
  std::size_t read_ = 0;
};

}  // namespace prismatollo
