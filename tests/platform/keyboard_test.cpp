/*
 * Pins down how a key press reads and how presses queue. An ordinary key is one character, an
 * extended key is a zero byte followed by its scan code, and popping an empty buffer gives an
 * empty key. Keys come out oldest first, and a full buffer refuses a push, so waiting keys
 * survive.
 */
#include "platform/keyboard.h"

#include <gtest/gtest.h>

#include <string>

namespace prismatollo {
namespace {

TEST(KeyString, CharacterAndExtendedKeysReadAsPollKeyGivesThem) {
  EXPECT_TRUE(KeyString().empty());
  EXPECT_EQ(KeyString(), "");
  EXPECT_EQ(KeyString::Character('1'), "1");
  EXPECT_EQ(KeyString::Character(kEnterKey), "\r");
  const KeyString up = KeyString::Extended(scan::kUp);
  EXPECT_EQ(up.size(), 2u);
  // The explicit length keeps the leading zero byte; without it the string would end there and be
  // empty.
  EXPECT_EQ(up, std::string("\0H", 2));
  EXPECT_FALSE(up == "H");
}

TEST(KeyBuffer, HoldsFifteenKeysInOrderAndRefusesTheSixteenth) {
  KeyBuffer keys;
  for (int i = 0; i < KeyBuffer::kCapacity; ++i) {
    EXPECT_TRUE(keys.Push(KeyString::Character(static_cast<char>('a' + i))));
  }
  EXPECT_TRUE(keys.full());
  EXPECT_FALSE(keys.Push(KeyString::Character('z')));
  for (int i = 0; i < KeyBuffer::kCapacity; ++i) {
    EXPECT_EQ(keys.Pop(), std::string(1, static_cast<char>('a' + i)));
  }
  EXPECT_TRUE(keys.empty());
  EXPECT_TRUE(keys.Pop().empty());
}

TEST(KeyBuffer, WrapsAroundItsRingAndClears) {
  KeyBuffer keys;
  // Eighty keys pass with at most two waiting, so the ring has to wrap.
  for (int round = 0; round < 40; ++round) {
    ASSERT_TRUE(keys.Push(KeyString::Character('x')));
    ASSERT_TRUE(keys.Push(KeyString::Extended(scan::kF12)));
    EXPECT_EQ(keys.Pop(), "x");
    EXPECT_EQ(keys.Pop(), std::string("\0\x86", 2));
  }
  keys.Push(KeyString::Character('q'));
  keys.Clear();
  EXPECT_TRUE(keys.empty());
  EXPECT_FALSE(keys.Push(KeyString())) << "an empty key is no key";
}

}  // namespace
}  // namespace prismatollo
