/*
 * Drives HeadlessHost with key scripts and checks its virtual clock, the keys it types, the shots
 * it takes and the tones it records. The host has no real time: the clock moves when the program
 * idles with an empty key buffer, pauses or plays tones, and script items take effect as it passes
 * them. Bench joins a host to a display and a key buffer and polls it as the game would. When a
 * poll finds no key and the script is used up, the host ends the run by throwing ProgramEnd.
 */
#include "host/headless/headless_host.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/common/key_script.h"
#include "platform/display.h"
#include "platform/keyboard.h"
#include "platform/runtime.h"

namespace prismatollo {
namespace {

// A host with a script, the display and the key buffer it serves, and a
// record of each shot: its file, the virtual time and what the screen showed.
struct Bench {
  struct Shot {
    std::string file;
    std::int64_t nowUs = 0;
    Rgb6 background;  // palette entry 0 as it stood
  };

  // The handler keeps a pointer to this Bench, so a Bench must stay where it was built and not be
  // copied or moved.
  explicit Bench(std::string_view script, std::int64_t clockHundredths = 0)
      : host(ParseKeyScript(script), clockHundredths) {
    host.SetShotHandler([this](const std::string& file, const Display& shown) {
      // The palette entry is copied at the moment of the shot, because the display goes on
      // changing afterwards.
      shots.push_back({file, host.NowUs(), shown.palette()[0]});
    });
  }

  // Polls as Pc::PollKey does.
  KeyString Poll() {
    host.PumpInput(keys);
    KeyString key = keys.Pop();
    // Only an empty buffer may idle, since idling moves the clock on to the next item or ends the
    // run. The key returned is still the empty one; what Idle made due comes with the next poll.
    if (key.empty()) host.Idle(display, keys);
    return key;
  }

  // Polls until a key comes, as the game's key loops do.
  KeyString AwaitKey() {
    // The loop needs no limit: each empty poll uses up some of the script, and once that is
    // finished Idle throws ProgramEnd out of it.
    for (;;) {
      if (KeyString key = Poll(); !key.empty()) return key;
    }
  }

  std::vector<std::string> ShotFiles() const {
    std::vector<std::string> files;
    for (const Shot& shot : shots) files.push_back(shot.file);
    return files;
  }

  HeadlessHost host;
  Display display;
  KeyBuffer keys;
  std::vector<Shot> shots;
};

std::string Text(const KeyString& key) {
  return std::string(key.view());
}

// Waits add up from the start: b and c are both due at 100 ms, and d at 100 + 250 + 50 = 400 ms,
// which is 400000 us.
TEST(HeadlessHost, ThePollingProgramJumpsTheClockToEachKeyAtItsDueTime) {
  Bench bench("a +100 b c +250 +50 d");
  struct Expected {
    std::string key;
    std::int64_t nowUs;
  };
  for (const Expected& expected :
       std::vector<Expected>{{"a", 0}, {"b", 100000}, {"c", 100000}, {"d", 400000}}) {
    EXPECT_EQ(Text(bench.AwaitKey()), expected.key);
    EXPECT_EQ(bench.host.NowUs(), expected.nowUs) << expected.key;
  }
  EXPECT_EQ(bench.host.itemsLeft(), 0u);
}

TEST(HeadlessHost, PollingWithNothingLeftEndsTheRunAfterTheLastWait) {
  Bench bench("a +300");
  EXPECT_EQ(Text(bench.AwaitKey()), "a");
  EXPECT_FALSE(bench.host.keysRanOut());
  // A plain try block instead of EXPECT_THROW, because the exit status in the exception is checked
  // as well.
  try {
    bench.Poll();
    ADD_FAILURE() << "the run went on";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.status, 0);
  }
  EXPECT_TRUE(bench.host.keysRanOut());
  // The wait that ends the script is still served before the run ends, so the clock stands at 300
  // ms and not at 0.
  EXPECT_EQ(bench.host.NowUs(), 300000);
}

TEST(HeadlessHost, AnEmptyScriptEndsTheRunAtTheFirstEmptyPoll) {
  Bench bench("");
  EXPECT_THROW(bench.Poll(), ProgramEnd);
  EXPECT_TRUE(bench.host.keysRanOut());
  EXPECT_EQ(bench.host.NowUs(), 0);
}

TEST(HeadlessHost, AClockMovesOnlyWhenTheProgramWaits) {
  Bench bench("+1000 a");
  EXPECT_EQ(bench.host.NowUs(), 0);
  bench.host.PumpInput(bench.keys);
  EXPECT_EQ(bench.host.NowUs(), 0);
  // WaitUntil takes a point on the clock, not a length of time, so a target of 100 when the clock
  // is at 250 has already passed and changes nothing.
  bench.host.WaitUntil(250, bench.display, bench.keys);
  EXPECT_EQ(bench.host.NowUs(), 250);
  bench.host.WaitUntil(100, bench.display, bench.keys);  // never backwards
  EXPECT_EQ(bench.host.NowUs(), 250);
  EXPECT_TRUE(bench.keys.empty());
  // The key is due at exactly 1000000 us and the pause ends there, so an item due at the very end
  // of a pause still counts.
  bench.host.WaitUntil(1000000, bench.display, bench.keys);  // "a" falls due during the pause
  EXPECT_EQ(bench.keys.size(), 1);
  EXPECT_EQ(bench.host.NowUs(), 1000000);
}

TEST(HeadlessHost, SixteenKeysTypedDuringAPauseAreAllDeliveredInOrder) {
  const std::string letters = "abcdefghijklmnop";
  std::string script;
  // The blank is needed because letters written together are one bad item, not several keys.
  for (char c : letters) script += std::string(1, c) + " ";
  Bench bench(script);
  bench.host.WaitUntil(500000, bench.display, bench.keys);
  EXPECT_EQ(bench.keys.size(), KeyBuffer::kCapacity);
  // All sixteen keys are due at time 0, but the buffer holds fifteen. The last must stay in the
  // script and not be dropped; it comes once a key has been taken out, without the clock moving.
  EXPECT_EQ(bench.host.itemsLeft(), 1u);  // the sixteenth waits for room

  std::string typed;
  for (std::size_t i = 0; i < letters.size(); ++i) typed += Text(bench.AwaitKey());
  EXPECT_EQ(typed, letters);
  EXPECT_EQ(bench.host.NowUs(), 500000);
}

TEST(HeadlessHost, AKeyHeldBackByAFullBufferHoldsBackWhatFollows) {
  std::string script;
  for (int i = 0; i < KeyBuffer::kCapacity + 1; ++i) script += "k ";
  script += "shot:after.png z";
  Bench bench(script);
  bench.host.WaitUntil(1000, bench.display, bench.keys);
  EXPECT_TRUE(bench.shots.empty());
  // The three left are the last k, the shot and the z. The shot is due as well, but taken now it
  // would show the screen before the program had seen the key written ahead of it.
  EXPECT_EQ(bench.host.itemsLeft(), 3u);
  for (int i = 0; i < KeyBuffer::kCapacity + 1; ++i) EXPECT_EQ(Text(bench.AwaitKey()), "k");
  EXPECT_EQ(Text(bench.AwaitKey()), "z");
  EXPECT_EQ(bench.ShotFiles(), std::vector<std::string>{"after.png"});
}

// The shots are due at 100, 200 and 300 ms. The first pause ends at 150 ms, so only the first shot
// sees the red background; the other two fall into the second pause, after the change to green.
TEST(HeadlessHost, AShotFallingDueDuringAPauseShowsTheScreenOfThatPause) {
  Bench bench("+100 shot:first.png +100 shot:second.png +100 shot:third.png");
  bench.display.SetScreenMode(ScreenMode::Vga320x200);
  bench.display.SetPaletteEntry(0, 21);  // red level 21
  bench.host.WaitUntil(150000, bench.display, bench.keys);
  ASSERT_EQ(bench.ShotFiles(), std::vector<std::string>{"first.png"});
  EXPECT_EQ(bench.shots[0].background, (Rgb6{21, 0, 0}));
  EXPECT_EQ(bench.host.NowUs(), 150000);

  bench.display.SetPaletteEntry(0, 42 * 256);  // green level 42
  bench.host.WaitUntil(400000, bench.display, bench.keys);
  ASSERT_EQ(bench.shots.size(), 3u);
  EXPECT_EQ(bench.shots[1].background, (Rgb6{0, 42, 0}));
  EXPECT_EQ(bench.shots[2].file, "third.png");
}

TEST(HeadlessHost, AShotAfterAKeyShowsThePictureAfterTheProgramActedOnIt) {
  Bench bench("ENTER shot:verdict.png +10 shot:later.png");
  bench.display.SetScreenMode(ScreenMode::Vga320x200);
  ASSERT_EQ(Text(bench.AwaitKey()), "\r");
  // The shot is due at the same time as ENTER but has not been taken when the key is handed over,
  // which gives the program its turn to redraw first.
  EXPECT_TRUE(bench.shots.empty());
  bench.display.SetPaletteEntry(0, 63);  // the program's reaction to ENTER
  // One poll without a key runs through all that is left: the shot at 0, the wait, the shot at 10
  // ms and then the end of the run.
  EXPECT_THROW(bench.Poll(), ProgramEnd);
  ASSERT_EQ(bench.shots.size(), 2u);
  EXPECT_EQ(bench.shots[0].file, "verdict.png");
  EXPECT_EQ(bench.shots[0].background, (Rgb6{63, 0, 0}));
  EXPECT_EQ(bench.shots[0].nowUs, 0);
  EXPECT_EQ(bench.shots[1].nowUs, 10000);
}

// The first tone starts at the clock's 1000 us and each next one where the last ended: 1000 +
// 257000 = 258000, then 258000 + 36000 = 294000. The entry with a 0 takes up its time like the
// others. The key is due at 300000 us, during the third tone.
TEST(HeadlessHost, ToneRecordsStartWhereThePreviousToneEnded) {
  Bench bench("+300 a");
  bench.host.WaitUntil(1000, bench.display, bench.keys);
  const std::vector<Tone> tones = {{262, 257000}, {0, 36000}, {87, 515000}};
  bench.host.PlayTones(tones, bench.display, bench.keys);
  const auto& records = bench.host.tones();
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].startUs, 1000);
  EXPECT_EQ(records[1].startUs, 258000);
  EXPECT_EQ(records[2].startUs, 294000);
  EXPECT_EQ(records[2].tone, (Tone{87, 515000}));
  EXPECT_EQ(bench.host.NowUs(), 809000);
  EXPECT_EQ(bench.keys.size(), 1);  // "a" was typed while the music played
}

// The microseconds are cut to whole hundredths, so 9999 us add nothing and 10000 us add 1. The sum
// wraps at 8640000, the hundredths in a day: 8639999 + 3 gives 2. The script is empty, yet pausing
// does not end the run as polling would.
TEST(HeadlessHost, TimeOfDayRunsOnFromTheClockStartAndWrapsAtMidnight) {
  struct Case {
    std::int64_t start;
    std::int64_t waitUs;
    std::int64_t expected;
  };
  constexpr std::int64_t kDay = 8640000;
  for (const Case& c : std::vector<Case>{{0, 0, 0},
                                         {0, 9999, 0},
                                         {0, 10000, 1},
                                         {123456, 2500000, 123706},
                                         {kDay - 1, 10000, 0},
                                         {kDay - 1, 30000, 2},
                                         {0, kDay * 10000LL + 10000, 1}}) {
    Bench bench("", c.start);
    bench.host.WaitUntil(c.waitUs, bench.display, bench.keys);
    EXPECT_EQ(bench.host.TimeOfDayHundredths(), c.expected) << c.start << " + " << c.waitUs;
  }
}

}  // namespace
}  // namespace prismatollo
