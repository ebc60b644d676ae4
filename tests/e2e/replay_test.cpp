// A recorded session replayed: keys typed at the microseconds a window
// delivered them, written by KeyRecorder, and played again by the headless
// host from the file, to the same screens, the same verdict and the same
// printed order form.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/screen_loop.h"
#include "host/common/key_recorder.h"
#include "host/common/key_script.h"
#include "host/headless/headless_host.h"
#include "platform/pc.h"
#include "support/output_files.h"
#include "support/run_binary.h"
#include "support/screen_test.h"

namespace prismatollo {
namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kClockHundredths = ((14 * 60 + 3) * 60 + 27) * 100 + 41;
constexpr std::int64_t kCountUs = 250;

struct TimedKey {
  char key;
  std::int64_t timeUs;
};

// A session as a window host could have seen it: a challenge whose colours
// come from the clock at the last microsecond of a hundredth, several level
// keys, the verdict, the help page, the credits and the appeal with D.
const std::vector<TimedKey> kSession = {
    {'1', 12349999}, {'2', 13000417}, {'2', 13090001},       {'w', 13500999}, {'3', 14123456},
    {'e', 14200007}, {'1', 14999999}, {kEnterKey, 15830333}, {' ', 17000001}, {'2', 17654321},
    {'x', 18500500}, {'3', 19000002}, {'d', 31000999},
};

struct RunSeen {
  std::vector<Frame> atKeys;  // the screen once the game had taken each key
  Frame end;
  std::string printed;
};

// Runs the program on the headless host with `script`, a shot after each key.
RunSeen RunInProcess(const KeyScript& keys, std::int64_t clockHundredths, std::int64_t countUs,
                     const std::string& printer) {
  KeyScript script;
  for (const ScriptItem& item : keys) {
    script.push_back(item);
    if (item.kind == ScriptItem::Kind::Key) script.push_back({ScriptItem::Kind::Shot, {}, 0, "k"});
  }
  RunSeen seen;
  HeadlessHost host(script, clockHundredths);
  host.SetShotHandler([&seen](const std::string&, const Display& display) {
    seen.atKeys.push_back(test::Snapshot(display));
  });
  PcSettings settings;
  settings.countUs = countUs;
  settings.printer = printer;
  {
    Pc pc(host, settings);
    EXPECT_EQ(RunProgram(pc), 0);
    seen.end = test::Snapshot(pc.display());
  }
  seen.printed = test::ReadFileBytes(printer);
  return seen;
}

class Replay : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = test::MakeTestDirectory("replay"); }
  void TearDown() override { fs::remove_all(dir_); }
  std::string PathOf(const std::string& name) const { return (dir_ / name).string(); }

  fs::path dir_;
};

TEST_F(Replay, ARecordedSessionReplaysToTheSameScreensVerdictAndPrintedForm) {
  // The session as it happened, each key at its exact microsecond.
  KeyScript exact;
  std::int64_t lastUs = 0;
  for (const TimedKey& timed : kSession) {
    exact.push_back({ScriptItem::Kind::Wait, {}, timed.timeUs - lastUs, {}});
    exact.push_back({ScriptItem::Kind::Key, KeyString::Character(timed.key), 0, {}});
    lastUs = timed.timeUs;
  }
  const RunSeen session = RunInProcess(exact, kClockHundredths, kCountUs, PathOf("session.txt"));
  // D prints the form and ends the game: no screen waits after it.
  ASSERT_EQ(session.atKeys.size(), kSession.size() - 1);
  ASSERT_FALSE(session.printed.empty());

  KeyRecorder recorder;
  std::string error;
  ASSERT_TRUE(recorder.Open(PathOf("keys.txt"), kClockHundredths, kCountUs, error)) << error;
  for (const TimedKey& timed : kSession) {
    recorder.Record(KeyString::Character(timed.key), timed.timeUs);
  }
  ASSERT_TRUE(recorder.Close(error)) << error;

  // The recording replayed, shot by shot.
  ScriptSettings settings;
  const KeyScript recorded = ParseKeyScript(test::ReadFileBytes(PathOf("keys.txt")), &settings);
  ASSERT_TRUE(settings.clockHundredths && settings.countUs);
  const RunSeen replay =
      RunInProcess(recorded, *settings.clockHundredths, *settings.countUs, PathOf("replay.txt"));
  ASSERT_EQ(replay.atKeys.size(), session.atKeys.size());
  for (std::size_t i = 0; i < session.atKeys.size(); ++i) {
    SCOPED_TRACE("after key " + std::to_string(i));
    EXPECT_EQ(replay.atKeys[i].mode, session.atKeys[i].mode);
    EXPECT_TRUE(replay.atKeys[i].pixels == session.atKeys[i].pixels);
    EXPECT_TRUE(replay.atKeys[i].palette == session.atKeys[i].palette);
  }
  EXPECT_EQ(replay.printed, session.printed);

  // And by the built program, as a user replays it.
  test::RunSettings run;
  run.workingDir = dir_.string();
  const test::RunResult result =
      test::RunPrismatollo({"--host", "headless", "--keys-file", "keys.txt", "--screenshot",
                            "end.png", "--printer", "printed.txt"},
                           run);
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(test::ReadFileBytes(PathOf("printed.txt")), session.printed);
  const auto end = test::ReadIndexedPng(PathOf("end.png"), &error);
  ASSERT_TRUE(end) << error;
  EXPECT_EQ(end->width, session.end.width);
  EXPECT_TRUE(end->pixels == session.end.pixels);
}

TEST_F(Replay, TheHundredthAKeyCameInDecidesTheChallengesColours) {
  // Rounded to the nearest millisecond instead of down, the challenge key
  // would land in the next hundredth, and the challenge would differ.
  KeyScript late = {{ScriptItem::Kind::Wait, {}, 12350000, {}},
                    {ScriptItem::Kind::Key, KeyString::Character('1'), 0, {}}};
  KeyScript exact = {{ScriptItem::Kind::Wait, {}, 12349999, {}},
                     {ScriptItem::Kind::Key, KeyString::Character('1'), 0, {}}};
  const RunSeen a = RunInProcess(late, kClockHundredths, kCountUs, PathOf("a.txt"));
  const RunSeen b = RunInProcess(exact, kClockHundredths, kCountUs, PathOf("b.txt"));
  ASSERT_EQ(a.atKeys.size(), 1u);
  ASSERT_EQ(b.atKeys.size(), 1u);
  EXPECT_FALSE(a.atKeys[0].palette == b.atKeys[0].palette);
}

}  // namespace
}  // namespace prismatollo
