// The page's address settings: the same values as the command line's
// options, and one line naming a bad one.
#include "host/web/address_settings.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/table_cases.h"

namespace prismatollo {
namespace {

using test::operator<<;  // a table case prints as its name

struct GoodCase {
  const char* name;
  const char* query;
  std::int64_t countUs;
  std::optional<std::int64_t> clockHundredths;
  bool mute;
  bool touch;
};

class GoodAddressTest : public testing::TestWithParam<GoodCase> {};

TEST_P(GoodAddressTest, ReadsTheSettings) {
  const GoodCase& c = GetParam();
  const AddressReading reading = ReadAddressSettings(c.query);
  ASSERT_TRUE(reading.ok) << reading.error;
  EXPECT_EQ(reading.settings.countUs, c.countUs);
  EXPECT_EQ(reading.settings.clockHundredths, c.clockHundredths);
  EXPECT_EQ(reading.settings.mute, c.mute);
  EXPECT_EQ(reading.settings.touch, c.touch);
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, GoodAddressTest,
    testing::Values(
        GoodCase{"Nothing", "", 250, std::nullopt, false, false},
        GoodCase{"QuestionMarkOnly", "?", 250, std::nullopt, false, false},
        GoodCase{"Clock", "?clock=12:34:56.78", 250, 4529678, false, false},
        GoodCase{"ClockEscaped", "?clock=23%3A59%3a59.99", 250, 8639999, false, false},
        GoodCase{"Midnight", "clock=00:00:00.00", 250, 0, false, false},
        GoodCase{"Count", "?count-us=1", 1, std::nullopt, false, false},
        GoodCase{"LargestCount", "?count-us=1000000000", 1000000000, std::nullopt, false, false},
        GoodCase{"Mute", "?mute", 250, std::nullopt, true, false},
        GoodCase{"MuteEmptyValue", "?mute=", 250, std::nullopt, true, false},
        GoodCase{"Touch", "?touch", 250, std::nullopt, false, true},
        GoodCase{"All", "?mute&count-us=40&touch&clock=01:02:03.04", 40, 372304, true, true},
        GoodCase{"EmptyPairs", "?&&mute&", 250, std::nullopt, true, false},
        GoodCase{"LastWins", "?count-us=5&count-us=7", 7, std::nullopt, false, false}),
    test::CaseName());

struct BadCase {
  const char* name;
  const char* query;
  const char* error;
};

class BadAddressTest : public testing::TestWithParam<BadCase> {};

TEST_P(BadAddressTest, NamesTheBadSettingInOneLine) {
  const BadCase& c = GetParam();
  const AddressReading reading = ReadAddressSettings(c.query);
  EXPECT_FALSE(reading.ok);
  EXPECT_EQ(reading.error, c.error);
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, BadAddressTest,
    testing::Values(
        BadCase{"ClockHour", "?clock=24:00:00.00",
                "prismatollo: clock must be HH:MM:SS.hh from 00:00:00.00 to 23:59:59.99, not "
                "\"24:00:00.00\""},
        BadCase{"ClockShort", "?clock=12:00",
                "prismatollo: clock must be HH:MM:SS.hh from 00:00:00.00 to 23:59:59.99, not "
                "\"12:00\""},
        BadCase{"ClockWithoutValue", "?clock",
                "prismatollo: clock must be HH:MM:SS.hh from 00:00:00.00 to 23:59:59.99, not "
                "\"\""},
        BadCase{"CountZero", "?count-us=0",
                "prismatollo: count-us must be a positive whole number up to 1000000000, not "
                "\"0\""},
        BadCase{"CountWord", "?count-us=fast",
                "prismatollo: count-us must be a positive whole number up to 1000000000, not "
                "\"fast\""},
        BadCase{"CountTooLarge", "?count-us=1000000001",
                "prismatollo: count-us must be a positive whole number up to 1000000000, not "
                "\"1000000001\""},
        BadCase{"MuteValue", "?mute=yes", "prismatollo: mute takes no value, not \"yes\""},
        BadCase{"Unknown", "?speed=2",
                "prismatollo: unknown address setting \"speed\"; the settings are clock, "
                "count-us, mute and touch"},
        BadCase{"FirstBadOneNamed", "?mute&count-us=x&clock=99",
                "prismatollo: count-us must be a positive whole number up to 1000000000, not "
                "\"x\""}),
    test::CaseName());

}  // namespace
}  // namespace prismatollo
