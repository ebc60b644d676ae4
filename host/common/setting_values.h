// The values of the settings that both the command line and a web page's
// address take: the pause count and the time of day.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace prismatollo {

constexpr std::int64_t kMaxCountUs = 1000000000;  // a thousand seconds per Delay count

// What a count must be and what a clock must look like, for error lines.
constexpr std::string_view kCountRule = "a positive whole number up to 1000000000";
constexpr std::string_view kClockRule = "HH:MM:SS.hh from 00:00:00.00 to 23:59:59.99";

// "250" -> 250; false unless a whole number from 1 to kMaxCountUs.
bool ParseCount(std::string_view text, std::int64_t& countUs);

// "HH:MM:SS.hh" -> hundredths since midnight; false when malformed or out of range.
bool ParseClock(std::string_view text, std::int64_t& hundredths);

// "HH:MM:SS.hh" from hundredths since midnight (taken modulo a day).
std::string FormatClock(std::int64_t hundredths);

}  // namespace prismatollo
