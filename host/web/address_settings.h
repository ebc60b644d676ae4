// The settings a web page takes from its address: ?clock=HH:MM:SS.hh,
// ?count-us=N and ?mute mean what the command-line options mean; ?touch
// shows the on-screen keys on any screen.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace prismatollo {

struct AddressSettings {
  std::int64_t countUs = 250;                   // length of one Delay count
  std::optional<std::int64_t> clockHundredths;  // time of day at the start; local time if unset
  bool mute = false;                            // no sound, same timing
  bool touch = false;                           // on-screen keys even without a touch screen
};

struct AddressReading {
  bool ok = false;
  AddressSettings settings;
  std::string error;  // one line naming the bad setting, when not ok
};

// Reads the query part of the address ("?clock=12%3A00%3A00.00&mute"),
// with or without its leading "?". Percent escapes and "+" are decoded.
AddressReading ReadAddressSettings(std::string_view query);

}  // namespace prismatollo
