// The virtual PC: every service the screens use, bundled.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/display.h"
#include "platform/keyboard.h"
#include "platform/printer.h"
#include "platform/runtime.h"
#include "platform/sound.h"

namespace prismatollo {

class Host;

struct PcSettings {
  std::int64_t countUs = 250;                       // length of one Delay count
  std::string printer = "prismatollo-printer.txt";  // where LPT1 prints
};

class Pc {
 public:
  // `printerWaits`: how LPT1 waits for a slow printer.
  Pc(Host& host, PcSettings settings, PrinterWaits printerWaits = {});
  ~Pc();
  Pc(const Pc&) = delete;
  Pc& operator=(const Pc&) = delete;

  Display& display() { return display_; }
  const Display& display() const { return display_; }
  KeyBuffer& keys() { return keys_; }

  KeyString PollKey();                     // never waits for a key
  void Delay(long counts);                 // counts of count_us each
  void PlayMusic(std::string_view music);  // foreground: returns when sounded
  void PrinterLine(std::string_view text);
  void SeedFromClock();
  float RandomUnit();
  void EndProgram();  // closes the printer, stops sound

  // Writes the fatal error report at the cursor and waits for a key.
  void ReportFatalError(const FatalError& error);

  std::int64_t NowUs();
  const PcSettings& settings() const { return settings_; }

 private:
  Host& host_;
  PcSettings settings_;
  Display display_;
  KeyBuffer keys_;
  MusicPlayer music_;
  std::vector<Tone> tones_;
  Printer printer_;
  RandomGenerator random_;
};

}  // namespace prismatollo
