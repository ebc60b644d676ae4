// The BIOS-like key buffer of the virtual PC.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace prismatollo {

// What PollKey gives: empty, one character, or code 0 and a scan code.
class KeyString {
 public:
  KeyString() = default;
  static KeyString Character(char c);
  static KeyString Extended(std::uint8_t scanCode);

  bool empty() const { return size_ == 0; }
  std::size_t size() const { return size_; }
  std::string_view view() const { return {bytes_.data(), size_}; }
  bool operator==(std::string_view text) const { return view() == text; }
  bool operator==(const KeyString& other) const { return view() == other.view(); }

 private:
  std::array<char, 2> bytes_{};
  std::uint8_t size_ = 0;
};

// PC scan codes of the keys without a character.
namespace scan {
constexpr std::uint8_t kHome = 0x47, kUp = 0x48, kPgUp = 0x49, kLeft = 0x4B, kRight = 0x4D,
                       kEnd = 0x4F, kDown = 0x50, kPgDn = 0x51, kIns = 0x52, kDel = 0x53;
constexpr std::uint8_t kF1 = 0x3B;  // F1 to F10 are 0x3B to 0x44
constexpr std::uint8_t kF11 = 0x85, kF12 = 0x86;
}  // namespace scan

// Character codes of the keys that have one but no glyph.
constexpr char kEnterKey = 13;
constexpr char kEscKey = 27;
constexpr char kBackspaceKey = 8;
constexpr char kTabKey = 9;

// Fifteen keys, as the BIOS type-ahead buffer holds; a key typed into a
// full buffer is refused (the BIOS beeps and drops it).
class KeyBuffer {
 public:
  static constexpr int kCapacity = 15;

  bool Push(KeyString key);  // false when full
  KeyString Pop();           // empty when nothing waits
  bool empty() const { return count_ == 0; }
  bool full() const { return count_ == kCapacity; }
  int size() const { return count_; }
  void Clear();

 private:
  std::array<KeyString, kCapacity> ring_{};
  int head_ = 0;
  int count_ = 0;
};

}  // namespace prismatollo
