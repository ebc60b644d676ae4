// The intro's notes as the built program records them with --wav: pitch by
// zero crossings, start and length by the runs of sound between silences.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/output_files.h"
#include "support/run_binary.h"
#include "support/screen_test.h"

namespace prismatollo {
namespace {

namespace fs = std::filesystem;
using test::kCountUs;

constexpr std::int64_t kUnitUs = 2575;

struct Sounding {
  std::size_t first = 0;  // sample index
  std::size_t count = 0;
  double frequencyHz = 0;
};

// The runs of non-zero samples; each one's pitch from the time between its
// first and last sign change.
std::vector<Sounding> Soundings(const std::vector<std::int16_t>& samples, double rateHz) {
  std::vector<Sounding> found;
  std::size_t i = 0;
  while (i < samples.size()) {
    if (samples[i] == 0) {
      ++i;
      continue;
    }
    Sounding run;
    run.first = i;
    std::vector<std::size_t> changes;
    while (i < samples.size() && samples[i] != 0) {
      if (i > run.first && (samples[i] > 0) != (samples[i - 1] > 0)) changes.push_back(i);
      ++i;
    }
    run.count = i - run.first;
    if (changes.size() >= 2) {
      const double spanS = static_cast<double>(changes.back() - changes.front()) / rateHz;
      run.frequencyHz = static_cast<double>(changes.size() - 1) / 2.0 / spanS;
    }
    found.push_back(run);
  }
  return found;
}

TEST(IntroRecording, PlaysCCDEFThenLowFAtTheirPitchesAndLengths) {
  std::string pattern = (fs::temp_directory_path() / "prismatollo-intro-wav-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const fs::path dir = pattern;
  const std::string wav = (dir / "intro.wav").string();
  test::RunSettings settings;
  settings.workingDir = dir.string();
  // No keys: the run ends when the menu first waits for one.
  const test::RunResult run = test::RunPrismatollo(
      {"--host", "headless", "--count-us", std::to_string(kCountUs), "--wav", wav}, settings);
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  const std::optional<test::WavRecording> recording = test::ReadWav(wav);
  fs::remove_all(dir);
  ASSERT_TRUE(recording.has_value());
  ASSERT_EQ(recording->channels, 1);
  const double rateHz = recording->sampleRateHz;

  struct Note {
    double hz;
    std::int64_t startUnits;  // from the first note
    std::int64_t soundingUnits;
  };
  // Eighths of 100 units sound for 87, sixteenths of 50 for 43; the rest
  // is 80 units; the last quarter of 200 units sounds for 175.
  const Note notes[] = {
      {262, 0, 87}, {262, 100, 43}, {294, 150, 87}, {330, 250, 43}, {349, 300, 87}, {87, 480, 175},
  };
  const std::vector<Sounding> found = Soundings(recording->samples, rateHz);
  ASSERT_EQ(found.size(), std::size(notes));
  // The music starts after the frame: 30 rectangles of Delay 50 and Delay 9000.
  const double firstS = static_cast<double>((30 * 50 + 9000) * kCountUs) / 1e6;
  for (std::size_t k = 0; k < found.size(); ++k) {
    SCOPED_TRACE(k);
    const double startS = firstS + static_cast<double>(notes[k].startUnits * kUnitUs) / 1e6;
    const double lengthS = static_cast<double>(notes[k].soundingUnits * kUnitUs) / 1e6;
    EXPECT_NEAR(static_cast<double>(found[k].first) / rateHz, startS, 2 / rateHz);
    EXPECT_NEAR(static_cast<double>(found[k].count) / rateHz, lengthS, 2 / rateHz);
    EXPECT_NEAR(found[k].frequencyHz, notes[k].hz, 1.0);
  }
}

}  // namespace
}  // namespace prismatollo
