// Nothing builds up: going back and forth between the menu and the other
// screens ten thousand times leaves the heap and the stack where ten
// passages left them.
//
// The heap is measured as the allocator itself counts the bytes in use
// (mallinfo2, or the sanitizer's own count when AddressSanitizer replaces
// the allocator), read at the same point of the same run: in the menu's key
// wait, after passage 10 and after passage 10,000. The whole key script is
// parsed before the run starts, so the only thing that could grow in between
// is the program. The stack is measured by the frame of the code that takes
// the readings: if a screen called the next one instead of returning to the
// screen loop, the menu would be reached deeper down each time.
#include <gtest/gtest.h>
#include <malloc.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/screen_loop.h"
#include "host/common/key_script.h"
#include "host/headless/headless_host.h"
#include "platform/pc.h"
#include "support/sanitized.h"
#include "support/screen_reader.h"

#ifdef PRISMATOLLO_SANITIZED
// From the sanitizer's allocator interface, which g++ ships no header for.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace prismatollo {
namespace {

constexpr int kFewPassages = 10;
constexpr int kManyPassages = 10000;

// Bytes of heap in use, as the allocator counts them.
std::int64_t HeapBytesInUse() {
#ifdef PRISMATOLLO_SANITIZED
  return static_cast<std::int64_t>(__sanitizer_get_current_allocated_bytes());
#else
  const struct mallinfo2 info = mallinfo2();
  // Small blocks in the arenas plus the large ones mapped on their own
  // (a mode 12 picture is one of those).
  return static_cast<std::int64_t>(info.uordblks + info.hblkhd);
#endif
}

struct Reading {
  std::string at;
  std::int64_t heapBytes = 0;
  std::uintptr_t frame = 0;
};

// The passages, in turn: a challenge left by "X"; a challenge with a few
// steps ended by ENTER, its verdict and a key back; the help page and a key
// back. Each passage leaves the menu and comes back to it.
std::string Passage(int n) {
  switch (n % 3) {
    case 0:
      return "1 X ";
    case 1:
      return "1 2 2 w e 3 q 1 ENTER SPACE ";
    default:
      return "2 F1 ";
  }
}

TEST(Memory, TenThousandPassagesLeaveTheHeapAndTheStackWhereTenLeftThem) {
  std::string keys;
  for (int n = 1; n <= kManyPassages; ++n) {
    keys += Passage(n);
    if (n == kFewPassages) keys += "shot:few ";
  }
  keys += "shot:many";

  HeadlessHost host(ParseKeyScript(keys), 0);
  std::vector<Reading> readings;
  readings.reserve(4);  // taking a reading allocates nothing of its own
  host.SetShotHandler([&readings](const std::string& at, const Display&) {
    const std::int64_t heapBytes = HeapBytesInUse();
    // The names are short enough to live inside their strings: no heap.
    readings.push_back(
        {at, heapBytes, reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0))});
  });
  PcSettings settings;
  settings.printer = "/dev/null";  // never printed to: the credits are never chosen
  Pc pc(host, settings);
  EXPECT_EQ(RunProgram(pc), 0);

  // The run went through every passage and came back to the menu.
  EXPECT_TRUE(host.keysRanOut());
  EXPECT_EQ(pc.display().mode(), ScreenMode::Vga320x200);
  EXPECT_EQ(test::ReadRow(pc.display(), 3, 16, 10), "Main  Menu");
  ASSERT_EQ(readings.size(), 2u);
  EXPECT_EQ(readings[0].at, "few");
  EXPECT_EQ(readings[1].at, "many");

  EXPECT_EQ(readings[1].heapBytes, readings[0].heapBytes)
      << "the heap grew by " << readings[1].heapBytes - readings[0].heapBytes << " bytes over "
      << kManyPassages - kFewPassages << " passages";
  EXPECT_EQ(readings[1].frame, readings[0].frame) << "the menu is reached deeper in the stack";
}

}  // namespace
}  // namespace prismatollo
