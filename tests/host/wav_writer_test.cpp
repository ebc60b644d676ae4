/*
 * Turns lists of timed tones into WAV files on disk, reads them back, and checks the header fields
 * and the samples. The fixture's Write makes that round trip in a directory created for the test
 * and returns the parsed recording, in which SignChanges can then count half periods. A time
 * becomes a sample index as us * 44100 / 1000000 rounded down, so lengths and tone edges are
 * compared exactly. The failure test calls the writer directly, because Write expects success.
 */
#include "host/common/wav_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/devices.h"
#include "support/output_files.h"
#include "support/run_binary.h"

namespace prismatollo {
namespace {

namespace fs = std::filesystem;
using Record = ToneRecord;

class WavWriter : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = test::MakeTestDirectory("wav"); }
  void TearDown() override { fs::remove_all(dir_); }

  // A failed write or read marks the test failed but does not stop it. An empty recording is then
  // returned, so callers compare against defaults and never touch an empty optional.
  test::WavRecording Write(const std::vector<Record>& tones, std::int64_t endUs) {
    const std::string path = (dir_ / "run.wav").string();
    std::string error;
    EXPECT_TRUE(WriteSpeakerWav(path, tones, endUs, error)) << error;
    auto wav = test::ReadWav(path);
    EXPECT_TRUE(wav.has_value());
    return wav.value_or(test::WavRecording{});
  }

  fs::path dir_;
};

// Sign changes from one sample to the next within [first, end).
int SignChanges(const std::vector<std::int16_t>& samples, std::size_t first, std::size_t end) {
  int changes = 0;
  // Zero counts as not positive, so callers pass a range inside one tone; silence next to a high
  // half would add a change.
  for (std::size_t i = first + 1; i < end; ++i) changes += (samples[i] > 0) != (samples[i - 1] > 0);
  return changes;
}

TEST_F(WavWriter, TheHeaderSaysSixteenBitMonoPcmAt44100Hz) {
  const auto wav = Write({}, 1000000);
  EXPECT_EQ(wav.riff, "RIFF");
  EXPECT_EQ(wav.wave, "WAVE");
  EXPECT_EQ(wav.fmt, "fmt ");
  EXPECT_EQ(wav.fmtSize, 16u);
  EXPECT_EQ(wav.format, 1);
  EXPECT_EQ(wav.channels, 1);
  EXPECT_EQ(wav.sampleRateHz, 44100u);
  EXPECT_EQ(wav.byteRate, 88200u);
  EXPECT_EQ(wav.blockAlign, 2);
  EXPECT_EQ(wav.bitsPerSample, 16);
  EXPECT_EQ(wav.data, "data");
  // One second is 44100 samples of 2 bytes each.
  EXPECT_EQ(wav.dataSize, 88200u);
  EXPECT_EQ(wav.riffSize, 36u + 88200u);
}

TEST_F(WavWriter, TheRecordingCoversTheWholeRunFromTimeZero) {
  struct Case {
    std::int64_t endUs;
    std::size_t samples;
  };
  // The end is rounded down to whole samples: 22 us is 0.97 of a sample and gives none, 23 us is
  // 1.01 and gives one.
  for (const Case& c : std::vector<Case>{
           {0, 0}, {22, 0}, {23, 1}, {1000, 44}, {10330000, 455553}, {60000000, 2646000}}) {
    const auto wav = Write({}, c.endUs);
    EXPECT_EQ(wav.samples.size(), c.samples) << c.endUs;
    EXPECT_EQ(wav.dataSize, 2 * c.samples);
  }
}

TEST_F(WavWriter, AToneFillsExactlyItsSamplesAndSilenceIsExactZeros) {
  // 1 ms to 11 ms: samples floor(44.1) = 44 to floor(485.1) - 1 = 484.
  const auto wav = Write({{1000, Tone{1000, 10000}}}, 20000);
  ASSERT_EQ(wav.samples.size(), 882u);
  for (std::size_t i = 0; i < wav.samples.size(); ++i) {
    const bool sounding = i >= 44 && i <= 484;
    if (sounding) {
      EXPECT_TRUE(wav.samples[i] == 8000 || wav.samples[i] == -8000) << i;
    } else {
      EXPECT_EQ(wav.samples[i], 0) << i;
    }
  }
  EXPECT_EQ(wav.samples[44], 8000);  // each tone starts on its high half
}

TEST_F(WavWriter, APitchCanBeCountedBackFromTheZeroCrossings) {
  // The intro's notes and a few more, each for one second.
  for (int frequencyHz : {87, 262, 294, 330, 349, 440, 1000, 4186}) {
    const auto wav = Write({{0, Tone{frequencyHz, 1000000}}}, 1000000);
    ASSERT_EQ(wav.samples.size(), 44100u);
    const int changes = SignChanges(wav.samples, 0, wav.samples.size());
    // A tone of f Hz has 2f half periods in one second and so 2f - 1 changes between them: 262 Hz
    // gives 523, and (523 + 1) / 2 is 262.
    EXPECT_EQ((changes + 1) / 2, frequencyHz);
  }
}

TEST_F(WavWriter, TonesInARowKeepTheirLengthsAndRestartTheirPhase) {
  // C, a pause, then F of octave 0, as the intro plays them.
  const std::vector<Record> tones = {
      {100000, Tone{262, 257000}}, {357000, Tone{0, 206000}}, {563000, Tone{87, 515000}}};
  const auto wav = Write(tones, 1200000);
  const auto at = [](std::int64_t us) { return static_cast<std::size_t>(us * 44100 / 1000000); };
  ASSERT_EQ(wav.samples.size(), at(1200000));
  for (std::size_t i = 0; i < wav.samples.size(); ++i) {
    const bool sounding =
        (i >= at(100000) && i < at(357000)) || (i >= at(563000) && i < at(1078000));
    EXPECT_EQ(wav.samples[i] != 0, sounding) << i;
  }
  EXPECT_EQ(wav.samples[at(100000)], 8000);
  EXPECT_EQ(wav.samples[at(563000)], 8000);
  // 262 Hz for 257 ms: about 2 * 262 * 0.257 = 134.7 half periods.
  EXPECT_EQ(SignChanges(wav.samples, at(100000), at(357000)), 134);
  // 87 Hz for 515 ms: 2 * 87 * 0.515 = 89.6 half periods, so 89 changes.
  EXPECT_EQ(SignChanges(wav.samples, at(563000), at(1078000)), 89);
}

TEST_F(WavWriter, AFileThatCannotBeWrittenIsAOneLineErrorNamingIt) {
  { std::ofstream(dir_ / "plain-file") << "x"; }
  // In turn: the parent directory does not exist, the path is itself a directory, and the parent
  // is a plain file.
  std::vector<std::string> paths = {(dir_ / "missing" / "run.wav").string(), dir_.string(),
                                    (dir_ / "plain-file" / "run.wav").string()};
  // A full disk, where the machine has the device for it.
  if (const std::string full = test::FullDevice(dir_.string()); !full.empty()) {
    paths.push_back(full);
  }
  for (const std::string& path : paths) {
    std::string error;
    EXPECT_FALSE(WriteSpeakerWav(path, {}, 5000000, error)) << path;
    EXPECT_NE(error.find(path), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace prismatollo
