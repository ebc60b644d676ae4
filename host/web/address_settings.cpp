/*
 * Turns the query of the page's address into settings, or into a one-line refusal.
 * ReadAddressSettings cuts the query at each "&", splits each piece at its first "=" and has
 * TakeSetting check it and write it into one AddressSettings that the whole loop shares. A
 * repeated setting therefore takes its last value. The first refused pair ends the reading, and
 * what was taken before it is not handed back.
 */
#include "host/web/address_settings.h"

#include "host/common/setting_values.h"

namespace prismatollo {

namespace {

// Shown when a name is unknown; it has to list the names TakeSetting compares against.
constexpr std::string_view kSettingNames = "clock, count-us, mute and touch";
constexpr int kHexDigitValues = 16;

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Form decoding: "+" is a blank, "%3A" is ":"; a stray "%" stays as it is.
std::string Decoded(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
               HexValue(text[i + 2]) >= 0) {
      // "%3A" gives 3 * 16 + 10 = 58, the code of ":". The two digits are skipped here and the "%"
      // by the loop's own step.
      out += static_cast<char>(HexValue(text[i + 1]) * kHexDigitValues + HexValue(text[i + 2]));
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

std::string Quoted(std::string_view text) {
  std::string quoted = "\"";
  quoted += text;
  quoted += '"';
  return quoted;
}

AddressReading Refuse(std::string message) {
  AddressReading reading;
  reading.error = "prismatollo: " + std::move(message);
  return reading;
}

// One name=value pair; an empty error when it was taken.
std::string TakeSetting(const std::string& name, const std::string* value,
                        AddressSettings& settings) {
  if (name == "clock") {
    // Parsed into a local first, so the optional stays unset unless the text was accepted.
    std::int64_t hundredths = 0;
    if (value == nullptr || !ParseClock(*value, hundredths))
      return "clock must be " + std::string(kClockRule) + ", not " + Quoted(value ? *value : "");
    settings.clockHundredths = hundredths;
  } else if (name == "count-us") {
    if (value == nullptr || !ParseCount(*value, settings.countUs))
      return "count-us must be " + std::string(kCountRule) + ", not " + Quoted(value ? *value : "");
  } else if (name == "mute" || name == "touch") {
    // "mute=" counts as "mute"; only text after the "=" is refused.
    if (value != nullptr && !value->empty()) return name + " takes no value, not " + Quoted(*value);
    (name == "mute" ? settings.mute : settings.touch) = true;
  } else {
    return "unknown address setting " + Quoted(name) + "; the settings are " +
           std::string(kSettingNames);
  }
  return {};
}

}  // namespace

AddressReading ReadAddressSettings(std::string_view query) {
  if (query.starts_with('?')) query.remove_prefix(1);
  AddressSettings settings;
  while (!query.empty()) {
    const std::size_t end = query.find('&');
    const std::string_view pair = query.substr(0, end);
    query = end == std::string_view::npos ? std::string_view{} : query.substr(end + 1);
    // "a&&b" or a trailing "&" leaves an empty piece, which is passed over rather than refused as
    // an unknown name.
    if (pair.empty()) continue;
    const std::size_t equals = pair.find('=');
    // Decoding comes after the splitting, so an escaped "%26" or "%3D" stays part of its name or
    // value. Without "=", the whole piece is the name.
    const std::string name = Decoded(pair.substr(0, equals));
    std::string value;
    if (equals != std::string_view::npos) value = Decoded(pair.substr(equals + 1));
    std::string error =
        TakeSetting(name, equals == std::string_view::npos ? nullptr : &value, settings);
    if (!error.empty()) return Refuse(std::move(error));
  }
  AddressReading reading;
  reading.ok = true;
  reading.settings = settings;
  return reading;
}

}  // namespace prismatollo
