/*
 * Records typed keys with KeyRecorder and reads the file back with ParseKeyScript, to show that a
 * recording replays the same keys at the same times. The recorder is opened with a time of day and
 * a pause count, takes keys with their time in microseconds, and puts the file in place on Close.
 * Each key is written as a wait since the key before and an item for the key itself. Unfinished
 * recordings and paths that cannot be written must leave what is already there untouched.
 */
#include "host/common/key_recorder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/common/key_script.h"
#include "support/output_files.h"
#include "support/run_binary.h"
#include "support/scratch_directory.h"

namespace prismatollo {
namespace {

namespace fs = std::filesystem;

class KeyRecording : public test::ScratchDirectoryTest {
 protected:
  KeyRecording() : ScratchDirectoryTest("keyrec") {}
};

struct TimedKey {
  KeyString key;
  std::int64_t timeUs;
};

// Times are cut down to the millisecond, not rounded: 12349999 us becomes 12349 ms, where rounding
// would give 12350 and move the key into the next hundredth of the clock. A written wait is the
// difference of two cut times, as in 12349 - 11537 = 812.
TEST_F(KeyRecording, EachKeyComesBackAtItsMillisecondAndInItsHundredth) {
  const std::vector<TimedKey> keys = {
      {KeyString::Character('1'), 11537917},
      {KeyString::Character('2'), 12349999},  // the last microsecond of a hundredth
      {KeyString::Character(' '), 12350000},  // the first of the next
      {KeyString::Character('#'), 12350400},  // within the same millisecond as the key before
      {KeyString::Character(kEnterKey), 13000999},
      {KeyString::Character(3), 14000000},  // Ctrl+C
      {KeyString::Extended(scan::kF1), 14000000},
      {KeyString::Character('q'), 86400000000LL},  // a day later
  };
  KeyRecorder recorder;
  std::string error;
  ASSERT_TRUE(recorder.Open(PathOf("keys.txt"), ((14 * 60 + 3) * 60 + 27) * 100 + 41, 250, error))
      << error;
  for (const TimedKey& timed : keys) recorder.Record(timed.key, timed.timeUs);
  ASSERT_TRUE(recorder.Close(error)) << error;

  const std::string text = test::ReadFileBytes(PathOf("keys.txt"));
  const std::vector<std::string> lines = test::Lines(text);
  // A comment line and a settings line come first, then one line for each key, so key i stands on
  // lines[2 + i].
  ASSERT_EQ(lines.size(), 2 + keys.size()) << text;
  EXPECT_TRUE(lines[0].starts_with("# ")) << lines[0];
  EXPECT_EQ(lines[1], "clock:14:03:27.41 count-us:250");
  EXPECT_EQ(lines[2], "+11537 1");
  EXPECT_EQ(lines[3], "+812 2");
  EXPECT_EQ(lines[4], "+1 SPACE");
  EXPECT_EQ(lines[5], "+0 #");
  EXPECT_EQ(lines[9], "+86386000 q");

  ScriptSettings settings;
  const KeyScript script = ParseKeyScript(text, &settings);
  EXPECT_EQ(settings.clockHundredths, ((14 * 60 + 3) * 60 + 27) * 100 + 41);
  EXPECT_EQ(settings.countUs, 250);
  // A wait is written even when it is +0, so items come in strict pairs: the wait of key i at 2 *
  // i and its key right after. It also keeps # from being first on its line, where it would start
  // a comment.
  ASSERT_EQ(script.size(), 2 * keys.size());
  std::int64_t dueUs = 0;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(script[2 * i].kind, ScriptItem::Kind::Wait);
    // Adding up the waits gives the cut time of each key again, so the error stays below one
    // millisecond however long the recording is.
    dueUs += script[2 * i].waitUs;
    EXPECT_EQ(script[2 * i + 1].key, keys[i].key);
    EXPECT_LE(dueUs, keys[i].timeUs);
    EXPECT_GT(dueUs + 1000, keys[i].timeUs);
    EXPECT_EQ(dueUs / 10000, keys[i].timeUs / 10000);  // the clock's hundredth at the key
  }
  EXPECT_EQ(Names(), std::vector<std::string>{"keys.txt"});
}

// The key at 5000 us cannot be written as an item, but its wait still is. The script therefore
// holds two waits, together 9000 us, and then x; without the first wait x would come too early.
TEST_F(KeyRecording, AKeyWithoutAScriptItemIsACommentAndTheTimesGoOn) {
  KeyRecorder recorder;
  std::string error;
  ASSERT_TRUE(recorder.Open(PathOf("keys.txt"), 0, 1, error)) << error;
  recorder.Record(KeyString::Extended(0x01), 5000);
  recorder.Record(KeyString::Character('x'), 9000);
  ASSERT_TRUE(recorder.Close(error)) << error;
  const std::string text = test::ReadFileBytes(PathOf("keys.txt"));
  const KeyScript script = ParseKeyScript(text);
  ASSERT_EQ(script.size(), 3u) << text;
  EXPECT_EQ(script[0].waitUs + script[1].waitUs, 9000);
  EXPECT_EQ(script[2].key, KeyString::Character('x'));
  EXPECT_NE(text.find("# a key with no script item, bytes 0 1"), std::string::npos) << text;
}

// Leaving the inner block destroys a recorder that was not closed, so its unfinished file must
// vanish and the earlier one keep its content.
TEST_F(KeyRecording, AnEarlierFileStandsUntilTheRecordingIsWholeAndFailuresAreOneLine) {
  { std::ofstream(PathOf("keys.txt")) << "1 2 3"; }
  {
    KeyRecorder recorder;
    std::string error;
    ASSERT_TRUE(recorder.Open(PathOf("keys.txt"), 0, 250, error)) << error;
    recorder.Record(KeyString::Character('9'), 1000);
    EXPECT_EQ(test::ReadFileBytes(PathOf("keys.txt")), "1 2 3");
  }  // never closed: thrown away
  EXPECT_EQ(test::ReadFileBytes(PathOf("keys.txt")), "1 2 3");
  EXPECT_EQ(Names(), std::vector<std::string>{"keys.txt"});

  // A directory under the wanted name makes Open fail just as a missing parent directory does.
  fs::create_directory(dir_ / "taken");
  for (const std::string& path : {PathOf("missing/keys.txt"), PathOf("taken")}) {
    KeyRecorder recorder;
    std::string error;
    EXPECT_FALSE(recorder.Open(path, 0, 250, error));
    EXPECT_TRUE(error.starts_with("cannot write " + path + ": ")) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos);
    EXPECT_FALSE(recorder.isOpen());
  }
}

}  // namespace
}  // namespace prismatollo
