#include "host/terminal/terminal_keys.h"

#include <array>
#include <cstdint>

#include "platform/time_units.h"

namespace prismatollo {

namespace {

constexpr char kEsc = '\x1B';
constexpr char kInterrupt = 3;  // Ctrl+C
constexpr char kDelete = 127;   // the BACKSPACE key of most terminals
constexpr char kFirstPrintable = 32;
constexpr char kLastPrintable = 126;
constexpr char kLastControlLetter = kStopKey;  // Ctrl+Z
constexpr std::size_t kMouseReportBytes = 3;

// "ESC [ n ~" keys: the cursor block and the function keys.
struct TildeKey {
  int number;
  std::uint8_t scanCode;
};
constexpr std::array<TildeKey, 20> kTildeKeys{{
    {1, scan::kHome},    {2, scan::kIns},     {3, scan::kDel},     {4, scan::kEnd},
    {5, scan::kPgUp},    {6, scan::kPgDn},    {7, scan::kHome},    {8, scan::kEnd},
    {11, scan::kF1},     {12, scan::kF1 + 1}, {13, scan::kF1 + 2}, {14, scan::kF1 + 3},
    {15, scan::kF1 + 4}, {17, scan::kF1 + 5}, {18, scan::kF1 + 6}, {19, scan::kF1 + 7},
    {20, scan::kF1 + 8}, {21, scan::kF1 + 9}, {23, scan::kF11},    {24, scan::kF12},
}};

// The final letter of "ESC [ A" and "ESC O A" style keys; 0 if none.
std::uint8_t LetterKey(char letter) {
  switch (letter) {
    case 'A':
      return scan::kUp;
    case 'B':
      return scan::kDown;
    case 'C':
      return scan::kRight;
    case 'D':
      return scan::kLeft;
    case 'H':
      return scan::kHome;
    case 'F':
      return scan::kEnd;
    case 'P':
      return scan::kF1;
    case 'Q':
      return scan::kF1 + 1;
    case 'R':
      return scan::kF1 + 2;
    case 'S':
      return scan::kF1 + 3;
    default:
      return 0;
  }
}

TerminalKey Extended(std::uint8_t scanCode) {
  return TerminalKey{TerminalKey::Kind::Key, KeyString::Extended(scanCode)};
}

TerminalKey Character(char c) {
  return TerminalKey{TerminalKey::Kind::Key, KeyString::Character(c)};
}

}  // namespace

void TerminalKeyDecoder::Feed(std::string_view bytes, std::int64_t nowUs) {
  if (read_ > 0) {
    pending_.erase(0, read_);
    arrivalUs_.erase(arrivalUs_.begin(), arrivalUs_.begin() + static_cast<std::ptrdiff_t>(read_));
    read_ = 0;
  }
  pending_.append(bytes);
  arrivalUs_.resize(pending_.size(), nowUs);
}

bool TerminalKeyDecoder::Next(TerminalKey& key, bool escapeWaitOver) {
  return NextKey(key, [escapeWaitOver] { return escapeWaitOver; });
}

bool TerminalKeyDecoder::NextAt(TerminalKey& key, std::int64_t nowUs) {
  return NextKey(key, [this, nowUs] { return nowUs >= EscapeDeadlineUs(); });
}

std::int64_t TerminalKeyDecoder::EscapeDeadlineUs() const {
  if (!escapeWaiting()) return kNoTime;
  return arrivalUs_[read_] + kEscapeWaitUs;
}

template <typename WaitOver>
bool TerminalKeyDecoder::NextKey(TerminalKey& key, WaitOver waitOver) {
  while (read_ < pending_.size()) {
    std::size_t at = read_;
    const Step step = DecodeAt(at, key);
    if (step == Step::Incomplete) {
      if (!waitOver()) return false;
      // Nothing more came: the ESC was a key of its own.
      ++read_;
      key = Character(kEsc);
      return true;
    }
    read_ = at;
    if (step == Step::Produced) return true;
  }
  return false;
}

TerminalKeyDecoder::Step TerminalKeyDecoder::DecodeAt(std::size_t& at, TerminalKey& key) const {
  const char byte = pending_[at];
  if (byte == kEsc) return DecodeEscape(at, key);
  ++at;
  if (byte == kInterrupt) {
    key = TerminalKey{TerminalKey::Kind::Interrupt, {}};
    return Step::Produced;
  }
  if (byte == kDelete) {
    key = Character(kBackspaceKey);
    return Step::Produced;
  }
  // Printable ASCII, and the control codes of Ctrl+letter (ENTER is 13,
  // TAB 9, BACKSPACE 8 among them). Bytes of other characters, Ctrl+@ and
  // the codes past Ctrl+Z are no keys of the PC's.
  if ((byte >= kFirstPrintable && byte <= kLastPrintable) ||
      (byte >= 1 && byte <= kLastControlLetter)) {
    key = Character(byte);
    return Step::Produced;
  }
  return Step::Skipped;
}

TerminalKeyDecoder::Step TerminalKeyDecoder::DecodeEscape(std::size_t& at, TerminalKey& key) const {
  const std::size_t size = pending_.size();
  if (at + 1 >= size) return Step::Incomplete;
  const char second = pending_[at + 1];
  if (second == 'O') return DecodeSs3(at, key);
  if (second != '[') {
    if (second >= kFirstPrintable && second <= kLastPrintable) {
      // Alt with a character: the character, as the window host gives it.
      at += 2;
      key = Character(second);
      return Step::Produced;
    }
    ++at;  // ESC before ESC or a control code: the ESC key
    key = Character(kEsc);
    return Step::Produced;
  }
  if (at + 2 >= size) return Step::Incomplete;
  if (pending_[at + 2] == '[') {
    // The Linux console's F1 to F5: ESC [ [ A to E.
    if (at + 3 >= size) return Step::Incomplete;
    const char final = pending_[at + 3];
    at += 4;
    if (final < 'A' || final > 'E') return Step::Skipped;
    key = Extended(static_cast<std::uint8_t>(scan::kF1 + (final - 'A')));
    return Step::Produced;
  }
  return DecodeCsi(at, key);
}

TerminalKeyDecoder::Step TerminalKeyDecoder::DecodeSs3(std::size_t& at, TerminalKey& key) const {
  // SS3: the cursor keys and F1 to F4 in application mode.
  if (at + 2 >= pending_.size()) return Step::Incomplete;
  const char final = pending_[at + 2];
  at += 3;
  if (final == 'M') {
    key = Character(kEnterKey);  // the keypad's ENTER
    return Step::Produced;
  }
  const std::uint8_t code = LetterKey(final);
  if (code == 0) return Step::Skipped;
  key = Extended(code);
  return Step::Produced;
}

TerminalKeyDecoder::Step TerminalKeyDecoder::DecodeCsi(std::size_t& at, TerminalKey& key) const {
  // CSI: parameters, intermediates, then one final byte.
  const std::size_t size = pending_.size();
  std::size_t end = at + 2;
  int number = 0;
  bool firstParameter = true;
  while (end < size && pending_[end] >= 0x20 && pending_[end] <= 0x3F) {
    const char c = pending_[end];
    if (c >= '0' && c <= '9' && firstParameter && number < 1000) number = number * 10 + (c - '0');
    if (c == ';') firstParameter = false;
    ++end;
  }
  if (end >= size) return Step::Incomplete;
  const char final = pending_[end];
  if (final == 'M' && end == at + 2) {
    // A mouse report of the oldest kind: ESC [ M and three bytes of button
    // and place, whatever they are. Dropped: a click is no key.
    if (end + kMouseReportBytes >= size) return Step::Incomplete;
    at = end + 1 + kMouseReportBytes;
    return Step::Skipped;
  }
  at = end + 1;
  if (final < 0x40 || final > 0x7E) return Step::Skipped;  // not a sequence: dropped
  if (final == '~') {
    for (const TildeKey& tilde : kTildeKeys) {
      if (tilde.number == number) {
        key = Extended(tilde.scanCode);
        return Step::Produced;
      }
    }
    return Step::Skipped;
  }
  if (final == 'Z') {
    key = Character(kTabKey);  // Shift+TAB is TAB to the PC's BIOS
    return Step::Produced;
  }
  const std::uint8_t code = LetterKey(final);
  if (code == 0) return Step::Skipped;
  key = Extended(code);
  return Step::Produced;
}

}  // namespace prismatollo
