/*
 * Converts setting values between text and numbers. Both parsers are strict about length and
 * characters, and write their result only on success. ParseClock reads its four fields through
 * ParseTwoDigits, and FormatClock turns the hundredths back into the same layout.
 */
#include "host/common/setting_values.h"

#include <charconv>
#include <string>

#include "platform/time_units.h"

namespace prismatollo {

namespace {

// Leading zeros count too: "0000000250" is read as 250, but one more zero is refused.
constexpr std::size_t kMaxCountDigits = 10;

// The caller makes sure that `at` and `at + 1` lie within the text. `value` is set even when it
// reaches `limit`, so it counts only on true.
bool ParseTwoDigits(std::string_view text, std::size_t at, std::int64_t limit,
                    std::int64_t& value) {
  const char tens = text[at];
  const char ones = text[at + 1];
  if (tens < '0' || tens > '9' || ones < '0' || ones > '9') return false;
  value = (tens - '0') * 10 + (ones - '0');
  return value < limit;
}

}  // namespace

bool ParseCount(std::string_view text, std::int64_t& countUs) {
  if (text.empty() || text.size() > kMaxCountDigits) return false;
  // from_chars would take a minus sign and stop quietly at a later stray character, so everything
  // but digits is refused first.
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  std::int64_t value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  if (value <= 0 || value > kMaxCountUs) return false;
  countUs = value;
  return true;
}

bool ParseClock(std::string_view text, std::int64_t& hundredths) {
  // Exactly HH:MM:SS.hh.
  if (text.size() != 11 || text[2] != ':' || text[5] != ':' || text[8] != '.') return false;
  std::int64_t hours = 0, minutes = 0, seconds = 0, parts = 0;
  if (!ParseTwoDigits(text, 0, kHoursPerDay, hours) ||
      !ParseTwoDigits(text, 3, kMinutesPerHour, minutes) ||
      !ParseTwoDigits(text, 6, kSecondsPerMinute, seconds) ||
      !ParseTwoDigits(text, 9, kHundredthsPerSecond, parts)) {
    return false;
  }
  // 01:02:03.04 becomes 3723 seconds, then 372304 hundredths.
  hundredths =
      ((hours * kMinutesPerHour + minutes) * kSecondsPerMinute + seconds) * kHundredthsPerSecond +
      parts;
  return true;
}

std::string FormatClock(std::int64_t hundredths) {
  // The remainder of a negative number is negative, so a day is added: -1 becomes 23:59:59.99.
  hundredths = ((hundredths % kHundredthsPerDay) + kHundredthsPerDay) % kHundredthsPerDay;
  const std::int64_t parts[] = {
      hundredths / (kMinutesPerHour * kSecondsPerMinute * kHundredthsPerSecond),
      hundredths / (kSecondsPerMinute * kHundredthsPerSecond) % kMinutesPerHour,
      hundredths / kHundredthsPerSecond % kSecondsPerMinute, hundredths % kHundredthsPerSecond};
  std::string text;
  for (std::size_t i = 0; i < 4; ++i) {
    if (i > 0) text += i == 3 ? '.' : ':';
    text += static_cast<char>('0' + parts[i] / 10);
    text += static_cast<char>('0' + parts[i] % 10);
  }
  return text;
}

}  // namespace prismatollo
