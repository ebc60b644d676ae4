#include "host/window/window_key_record.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/output_files.h"
#include "support/scratch_directory.h"

namespace prismatollo {
namespace {

class WindowKeyRecording : public test::ScratchDirectoryTest {
 protected:
  WindowKeyRecording() : ScratchDirectoryTest("winkeyrec") {}
};

// A key typed, asked for at `askedUs`, read by the game, and then (unless
// -1) the clock read at `clockUs` before the game waits again at `waitUs`.
// The key is written down at the clock's reading when there is one: the
// replay takes the key and reads the clock at the same virtual time, so a
// challenge seeded there draws the same colours even when the machine was
// slow to get from the key to the clock.
TEST_F(WindowKeyRecording, AKeyTheGameActsOnByReadingTheClockCountsFromThatReading) {
  const struct {
    const char* what;
    std::int64_t askedUs, clockUs, waitUs;
    const char* line;
  } cases[] = {
      {"no clock read: the key at its asking", 12'345'678, -1, 12'360'000, "+12345 1"},
      {"the clock read in the next hundredth", 12'349'000, 12'353'500, 12'360'000, "+12353 1"},
      {"the clock read within the same millisecond", 12'345'100, 12'345'900, 12'346'000,
       "+12345 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WindowKeyRecord record;
    std::string error;
    ASSERT_TRUE(record.Open(PathOf("keys.txt"), 0, 250, error)) << error;
    KeyBuffer keys;
    ASSERT_TRUE(keys.Push(KeyString::Character('1')));
    record.Typed(KeyString::Character('1'));
    record.AboutToRead(keys, c.askedUs);
    keys.Pop();
    if (c.clockUs >= 0) record.ClockRead(keys, c.clockUs);
    record.Settle(keys);
    // A later reading of the clock moves no key already written down.
    record.ClockRead(keys, c.waitUs);
    ASSERT_TRUE(record.Close(error)) << error;
    const std::vector<std::string> lines = test::Lines(test::ReadFileBytes(PathOf("keys.txt")));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[2], c.line);
  }
}

// The clock read while the game has read no key (it polled and found the
// buffer empty, or the key still waits) writes nothing down.
TEST_F(WindowKeyRecording, AClockReadWithNoKeyReadWritesNothing) {
  WindowKeyRecord record;
  std::string error;
  ASSERT_TRUE(record.Open(PathOf("keys.txt"), 0, 250, error)) << error;
  KeyBuffer keys;
  record.AboutToRead(keys, 1'000'000);
  record.ClockRead(keys, 1'005'000);
  ASSERT_TRUE(keys.Push(KeyString::Character('2')));
  record.Typed(KeyString::Character('2'));
  record.AboutToRead(keys, 2'000'000);
  record.ClockRead(keys, 2'005'000);  // not read yet
  record.AboutToRead(keys, 3'000'000);
  keys.Pop();
  record.Settle(keys);
  ASSERT_TRUE(record.Close(error)) << error;
  const std::vector<std::string> lines = test::Lines(test::ReadFileBytes(PathOf("keys.txt")));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[2], "+3000 2");
}

}  // namespace
}  // namespace prismatollo
