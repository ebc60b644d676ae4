/*
 * Works out which keys the game has read by comparing the buffer's size between calls, with
 * waiting_ as a copy of its contents. AboutToRead notes the size and time, and the next Settle or
 * ClockRead decides whether the oldest key was taken.
 */
#include "host/window/window_key_record.h"

namespace prismatollo {

bool WindowKeyRecord::Open(const std::string& path, std::int64_t clockHundredths,
                           std::int64_t countUs, std::string& error) {
  return recorder_.Open(path, clockHundredths, countUs, error);
}

void WindowKeyRecord::Typed(const KeyString& key) {
  if (recorder_.isOpen()) waiting_.push_back(key);
}

void WindowKeyRecord::AboutToRead(const KeyBuffer& keys, std::int64_t timeUs) {
  if (!recorder_.isOpen()) return;
  Settle(keys);
  reading_ = !keys.empty();
  sizeBefore_ = keys.size();
  readUs_ = timeUs;
}

void WindowKeyRecord::Settle(const KeyBuffer& keys) {
  if (!recorder_.isOpen()) return;
  // With three keys before and two now, the front one was read and is recorded at readUs_. A
  // buffer emptied from three to none records nothing.
  if (reading_ && keys.size() == sizeBefore_ - 1 && !waiting_.empty()) {
    recorder_.Record(waiting_.front(), readUs_);
    waiting_.pop_front();
  }
  reading_ = false;
  // Keys dropped without being read (the report of a fatal error clears
  // the buffer) are no keys of the session.
  while (static_cast<int>(waiting_.size()) > keys.size()) waiting_.pop_front();
}

void WindowKeyRecord::ClockRead(const KeyBuffer& keys, std::int64_t timeUs) {
  if (!recorder_.isOpen()) return;
  if (reading_) readUs_ = timeUs;
  Settle(keys);
}

bool WindowKeyRecord::Close(std::string& error) {
  if (!recorder_.isOpen()) return true;
  return recorder_.Close(error);
}

}  // namespace prismatollo
