// Whole runs of the built program on the headless host: what it writes and
// how it ends, checked against the same run inside the test.
#include "support/headless_run_test.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/common/png_writer.h"
#include "host/common/wav_writer.h"
#include "screens/screen.h"
#include "support/output_files.h"
#include "support/run_binary.h"
#include "support/screen_reader.h"
#include "support/screen_test.h"

namespace prismatollo {
namespace {

namespace fs = std::filesystem;
using test::Lines;
using test::PngPicture;
using test::ReadIndexedPng;
using test::ReadRow;
using test::Rgb8;
using test::RunPrismatollo;
using test::RunResult;
using test::RunSettings;
using test::ScreenRig;
using test::TextAttribute;

// Runs the built program on the headless host and checks its exit status, messages and files.
// Several tests repeat the run inside the test process with a ScreenRig given the same keys and
// clock, then compare its display, shot frames and tones with the PNG and WAV files. This works
// because a run is repeatable: the same script and clock give the same screens. Other tests
// compare two runs of the program with each other, or look at output that cannot be written and at
// the printer file.
class HeadlessRun : public test::HeadlessRunTest {
 protected:
  HeadlessRun() : HeadlessRunTest("run") {}

  // A file that cannot be read counts as a failure but does not stop the test: the caller gets an
  // empty picture and goes on to its own checks.
  PngPicture Png(const std::string& name) const {
    std::string error;
    auto picture = ReadIndexedPng(PathOf(name), &error);
    EXPECT_TRUE(picture) << error;
    return picture.value_or(PngPicture{});
  }
};

// The picture a user gets is the virtual screen: attributes as pixels, the
// palette in 8-bit levels.
void ExpectShows(const PngPicture& picture, const Frame& frame) {
  // The sizes are asserted before the pixels because std::equal reads the frame as far as the
  // picture goes. An ASSERT in this helper leaves only the helper, and the calling test continues.
  ASSERT_EQ(picture.width, frame.width);
  ASSERT_EQ(picture.height, frame.height);
  EXPECT_TRUE(std::equal(picture.pixels.begin(), picture.pixels.end(), frame.pixels.begin()));
  // The loop below indexes 256 entries, so a shorter palette has to stop here.
  ASSERT_EQ(picture.palette.size(), 256u);
  for (int i = 0; i < 256; ++i) {
    const Rgb6& level = frame.palette[i];
    EXPECT_EQ(picture.palette[i], (Rgb8{DacLevelTo8Bit(level.red), DacLevelTo8Bit(level.green),
                                        DacLevelTo8Bit(level.blue)}))
        << "entry " << i;
  }
}

TEST_F(HeadlessRun, WhenTheKeysRunOutTheRunEndsWithStatus0AndWritesTheScreenshot) {
  // A successful run is quiet; --verbose says how long it lasted.
  const RunResult result = Run({"--screenshot", "menu.png"});
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
  const RunResult verbose = Run({"--verbose"});
  EXPECT_EQ(verbose.exitStatus, 0);
  const std::vector<std::string> lines = Lines(verbose.err);
  ASSERT_EQ(lines.size(), 1u) << verbose.err;
  EXPECT_NE(lines[0].find("keys ran out"), std::string::npos) << lines[0];

  // The same run in the test: the intro, then the menu waiting for a key.
  ScreenRig rig;
  EXPECT_EQ(rig.RunProgramFrom(Screen::IntroSequence), 0);
  EXPECT_TRUE(rig.host().keysRanOut());
  const Display& display = rig.display();
  ASSERT_EQ(display.mode(), ScreenMode::Vga320x200);
  // The arguments are row, column and number of cells; the count must match the text, here 10
  // characters including both blanks.
  EXPECT_EQ(ReadRow(display, 3, 16, 10), "Main  Menu");
  EXPECT_EQ(ReadRow(display, 10, 10, 19), "(1) Begin Challenge");
  EXPECT_EQ(TextAttribute(display, 10, 10, 19), 40);

  const PngPicture picture = Png("menu.png");
  EXPECT_EQ(picture.width, 320);
  EXPECT_EQ(picture.height, 200);
  ExpectShows(picture, test::Snapshot(display));
  // The outline of the menu, in attribute 47, in all four corners.
  for (const auto& [x, y] : {std::pair{0, 0}, {319, 0}, {0, 199}, {319, 199}}) {
    // Pixels are stored row by row: corner (319, 199) is index 199 * 320 + 319 = 63999, the last
    // of 64000.
    EXPECT_EQ(picture.pixels[y * 320 + x], 47) << x << "," << y;
  }
}

TEST_F(HeadlessRun, ScriptShotsShowTheScreenAfterEachKeyWasActedOn) {
  const std::string script = "1 shot:challenge.png UP 2 ENTER shot:verdict.png";
  const RunResult result =
      Run({"--keys", script, "--clock", "08:15:30.25", "--screenshot", "end.png"});
  ASSERT_EQ(result.exitStatus, 0) << result.err;

  // The rig takes the clock in hundredths of a second since midnight: 08:15:30.25 is 29730 s, so
  // 2973025. It must equal the --clock value, because the clock seeds the challenge.
  ScreenRig rig(script, ((8 * 60 + 15) * 60 + 30) * 100 + 25);
  rig.RunProgramFrom(Screen::IntroSequence);
  // Guards the two indexed accesses below.
  ASSERT_EQ(rig.shotFrames().size(), 2u);
  ExpectShows(Png("challenge.png"), rig.shotFrames()[0]);
  ExpectShows(Png("verdict.png"), rig.shotFrames()[1]);
  ExpectShows(Png("end.png"), test::Snapshot(rig.display()));
  // The challenge is larger than the 320x200 menu, so a shot has to take the size of the mode in
  // force when it is made.
  EXPECT_EQ(Png("challenge.png").width, 640);
  EXPECT_EQ(Png("challenge.png").height, 480);
}

TEST_F(HeadlessRun, TheClockSeedsTheChallengeAndTheSameRunGivesTheSameFiles) {
  // Returns the raw bytes of the screenshot, so equality here means identical files, not just
  // equal pixels. Each run writes under its own name.
  const auto challenge = [this](const std::string& clock, const std::string& name) {
    const RunResult result = Run({"--keys", "1", "--clock", clock, "--screenshot", name});
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    return test::ReadFileBytes(PathOf(name));
  };
  const std::string first = challenge("10:00:00.00", "a.png");
  const std::string again = challenge("10:00:00.00", "b.png");
  // One hundredth of a second, the smallest step of the clock text, must already change the
  // challenge.
  const std::string later = challenge("10:00:00.01", "c.png");
  // Two empty results would be equal as well, so the comparison below needs a picture that was
  // really read.
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(first, again);
  EXPECT_NE(first, later);
}

TEST_F(HeadlessRun, TheWavHoldsTheRunsTonesWhereTheySoundedAndSilenceElsewhere) {
  const RunResult result = Run({"--wav", "run.wav"});
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  const auto wav = test::ReadWav(PathOf("run.wav"));
  ASSERT_TRUE(wav);
  EXPECT_EQ(wav->sampleRateHz, 44100u);
  EXPECT_EQ(wav->bitsPerSample, 16);
  EXPECT_EQ(wav->channels, 1);

  ScreenRig rig;
  rig.RunProgramFrom(Screen::IntroSequence);
  // The recording has to cover the whole run up to its last moment on the virtual clock, including
  // silence after the last tone.
  ASSERT_EQ(wav->samples.size(), static_cast<std::size_t>(WavSampleAt(rig.host().NowUs())));
  const auto& tones = rig.host().tones();
  ASSERT_FALSE(tones.empty()) << "the intro plays music";

  // Marks the samples that belong to a tone. The tone loop fills it in, and the loop at the end
  // requires silence wherever it is still false.
  std::vector<bool> sounding(wav->samples.size(), false);
  for (const HeadlessHost::ToneRecord& record : tones) {
    const auto first = static_cast<std::size_t>(WavSampleAt(record.startUs));
    const auto end = static_cast<std::size_t>(WavSampleAt(record.startUs + record.tone.durationUs));
    // Records without a frequency, and tones too short to reach a sample, mark nothing, so their
    // time is checked as silence unless another tone covers it.
    if (record.tone.frequencyHz <= 0 || end <= first) continue;
    int changes = 0;
    for (std::size_t i = first; i < end; ++i) {
      sounding[i] = true;
      // A square wave changes sign twice per period. A 440 Hz tone of half a second gives about
      // 440 changes, and 440 / (2 * 0.5) is 440 again, with a tolerance of 1 / 0.5 = 2 Hz.
      if (i > first) changes += (wav->samples[i] > 0) != (wav->samples[i - 1] > 0);
    }
    // The pitch read back from the half periods, to within one of them.
    const double seconds = static_cast<double>(end - first) / 44100.0;
    EXPECT_NEAR(changes / (2.0 * seconds), record.tone.frequencyHz, 1.0 / seconds)
        << "tone at " << record.startUs << " us";
  }
  for (std::size_t i = 0; i < wav->samples.size(); ++i) {
    if (sounding[i]) {
      // Inside a tone only the two extreme levels may occur, with no zero or value in between.
      // ASSERT stops at the first bad sample instead of reporting thousands.
      ASSERT_TRUE(wav->samples[i] == kSpeakerAmplitude || wav->samples[i] == -kSpeakerAmplitude)
          << i;
    } else {
      ASSERT_EQ(wav->samples[i], 0) << i;
    }
  }
}

TEST_F(HeadlessRun, ShorterDelayCountsMakeAShorterRun) {
  ASSERT_EQ(Run({"--wav", "slow.wav"}).exitStatus, 0);
  ASSERT_EQ(Run({"--wav", "fast.wav", "--count-us", "50"}).exitStatus, 0);
  const auto slow = test::ReadWav(PathOf("slow.wav"));
  const auto fast = test::ReadWav(PathOf("fast.wav"));
  ASSERT_TRUE(slow && fast);
  // The WAV is as long as the run on the virtual clock, so its sample count serves as the measure
  // of duration.
  EXPECT_LT(fast->samples.size(), slow->samples.size());
}

TEST_F(HeadlessRun, AFileThatCannotBeWrittenIsReportedTheRunGoesOnAndExits1) {
  const RunResult result = Run(
      {"--keys", "shot:missing/during.png", "--screenshot", "missing/end.png", "--wav", "run.wav"});
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_NE(result.err.find("missing/during.png"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("missing/end.png"), std::string::npos) << result.err;
  // One line for each failed file and none for the WAV, which has a valid path and must still be
  // complete.
  EXPECT_EQ(Lines(result.err).size(), 2u) << result.err;
  EXPECT_TRUE(test::ReadWav(PathOf("run.wav")));
}

TEST_F(HeadlessRun, AProgramThatEndsByItselfExitsAsItSays) {
  // "3" leads to the credits and the appeal; "d" prints the order form and ends.
  const RunResult printed = Run({"--keys", "3 d"});
  EXPECT_EQ(printed.exitStatus, 0);
  EXPECT_EQ(printed.err.find("keys ran out"), std::string::npos) << printed.err;
  const std::string form = test::ReadFileBytes(PathOf("prismatollo-printer.txt"));
  std::size_t lineEnds = 0;
  // Each search starts two characters on, past the pair just found, so every line end is counted
  // once.
  for (std::size_t at = form.find("\r\n"); at != std::string::npos;
       at = form.find("\r\n", at + 2)) {
    ++lineEnds;
  }
  EXPECT_EQ(lineEnds, 22u);
  // Together with the count this means 22 complete lines, with no unfinished text after the last
  // one.
  EXPECT_TRUE(form.ends_with("\r\n"));
}

TEST_F(HeadlessRun, ThePrinterOptionChoosesWhereLpt1Prints) {
  // The capital D must work like the small d used in the test above.
  ASSERT_EQ(Run({"--keys", "3 D", "--printer", "form.txt"}).exitStatus, 0);
  EXPECT_FALSE(test::ReadFileBytes(PathOf("form.txt")).empty());
  EXPECT_FALSE(fs::exists(PathOf("prismatollo-printer.txt")));

  // Leaving the appeal without a donation prints nothing and opens no port.
  fs::remove(PathOf("form.txt"));
  ASSERT_EQ(Run({"--keys", "3 x", "--printer", "form.txt"}).exitStatus, 0);
  EXPECT_FALSE(fs::exists(PathOf("form.txt")));
}

TEST_F(HeadlessRun, AKeysFileRunsLikeTheSameKeysOnTheCommandLine) {
  { std::ofstream(dir_ / "keys.txt") << "1\n+250 RIGHT\n2 2 2\nshot:file.png\n"; }
  ASSERT_EQ(Run({"--keys-file", "keys.txt", "--screenshot", "a.png"}).exitStatus, 0);
  ASSERT_EQ(Run({"--keys", "1 +250 RIGHT 2 2 2 shot:line.png", "--screenshot", "b.png"}).exitStatus,
            0);
  // The script shots compare the state in mid-run and the final screenshots the state at the end.
  // Line breaks in the file must separate items just as blanks do on the command line.
  EXPECT_EQ(test::ReadFileBytes(PathOf("file.png")), test::ReadFileBytes(PathOf("line.png")));
  EXPECT_EQ(test::ReadFileBytes(PathOf("a.png")), test::ReadFileBytes(PathOf("b.png")));
}

}  // namespace
}  // namespace prismatollo
