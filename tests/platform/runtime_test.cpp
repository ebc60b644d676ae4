/*
 * Checks the two runtime services other code builds on: fatal errors, thrown with a fixed number
 * and message, and the random generator. The generator tests use fixed seeds and look at the grain
 * and range of the values, their spread over sixty levels, and how far neighbouring seeds differ
 * at the first draw.
 */
#include "platform/runtime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace prismatollo {
namespace {

TEST(FatalError, CarriesTheRunTimeNumberAndMessage) {
  struct Case {
    ErrorCode code;
    int number;
    const char* message;
  };
  const Case cases[] = {
      {ErrorCode::IllegalFunctionCall, 5, "Illegal function call"},
      {ErrorCode::DeviceTimeout, 24, "Device timeout"},
      {ErrorCode::DeviceFault, 25, "Device fault"},
      {ErrorCode::OutOfPaper, 27, "Out of paper"},
      {ErrorCode::DeviceIoError, 57, "Device I/O error"},
      {ErrorCode::DeviceUnavailable, 68, "Device unavailable"},
  };
  for (const Case& c : cases) {
    try {
      RaiseFatal(c.code);
      FAIL() << "RaiseFatal returned";
    } catch (const FatalError& error) {
      EXPECT_EQ(error.number(), c.number);
      EXPECT_EQ(ErrorMessage(error.code()), c.message);
      EXPECT_STREQ(error.what(), c.message);
    }
  }
}

TEST(RandomGenerator, GivesUnitsInStepsOfTwoToTheMinus24) {
  RandomGenerator random;
  random.Seed(4321);
  for (int i = 0; i < 100000; ++i) {
    const float unit = random.Next();
    ASSERT_GE(unit, 0.0f);
    ASSERT_LT(unit, 1.0f);
    // 16777216 is 2 to the 24th, so the product is whole exactly when the value is a multiple of
    // that step.
    const double scaled = static_cast<double>(unit) * 16777216.0;
    ASSERT_EQ(scaled, std::floor(scaled));
  }
}

TEST(RandomGenerator, DrawsEveryLevelFromOneToSixtyEvenly) {
  RandomGenerator random;
  random.Seed(99);
  int counts[61] = {};
  constexpr int kDraws = 60000;
  for (int i = 0; i < kDraws; ++i) {
    // A draw of 0 gives level 1. The largest draw, one step below 1, stays under 60 after the
    // multiplication and gives level 60.
    const int level = static_cast<int>(std::floor(random.Next() * 60.0f)) + 1;
    ASSERT_GE(level, 1);
    ASSERT_LE(level, 60);
    ++counts[level];
  }
  for (int level = 1; level <= 60; ++level) {
    // Each level expects 60000 / 60 = 1000 draws with a standard deviation near 31, so the limits
    // leave about six deviations either way.
    EXPECT_GT(counts[level], 800) << level;
    EXPECT_LT(counts[level], 1200) << level;
  }
}

TEST(RandomGenerator, NearbySeedsStartDifferentSequences) {
  std::set<float> firsts;
  for (std::uint32_t seed = 0; seed < 100; ++seed) {
    RandomGenerator random;
    random.Seed(seed);
    firsts.insert(random.Next());
  }
  // The set merges equal values, so up to four of the hundred seeds may repeat an earlier first
  // draw.
  EXPECT_GT(firsts.size(), 95u);
}

}  // namespace
}  // namespace prismatollo
