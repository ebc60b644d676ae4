/*
 * Queues one- or two-byte key strings in a ring, oldest out first.
 */
#include "platform/keyboard.h"

namespace prismatollo {

KeyString KeyString::Character(char c) {
  KeyString key;
  key.bytes_[0] = c;
  key.size_ = 1;
  return key;
}

KeyString KeyString::Extended(std::uint8_t scanCode) {
  KeyString key;
  key.bytes_[0] = '\0';
  key.bytes_[1] = static_cast<char>(scanCode);
  key.size_ = 2;
  return key;
}

bool KeyBuffer::Push(KeyString key) {
  if (full() || key.empty()) return false;
  // Wraps past the end: head_ 13 and count_ 4 give slot 2.
  ring_[(head_ + count_) % kCapacity] = key;
  ++count_;
  return true;
}

KeyString KeyBuffer::Pop() {
  if (empty()) return {};
  KeyString key = ring_[head_];
  head_ = (head_ + 1) % kCapacity;
  --count_;
  return key;
}

void KeyBuffer::Clear() {
  head_ = 0;
  // Old keys stay in the ring; a zero count hides them.
  count_ = 0;
}

}  // namespace prismatollo
