// Runs screens of the game on a headless host with scripted keys, so a
// test can look at the virtual screen a player would see.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/headless/headless_host.h"
#include "platform/display.h"
#include "platform/pc.h"
#include "screens/screen.h"

namespace prismatollo::test {

// How long one count of the game's delay loop lasts in the screens' tests.
inline constexpr std::int64_t kCountUs = 250;
// The mode the menu leaves the screen in, which the credits and the appeal
// come from.
inline constexpr ScreenMode kMenuMode = ScreenMode::Vga320x200;

class ScreenRig {
 public:
  // `keys` in the --keys script language; `clockHundredths` is the time
  // of day at start, which seeds each challenge.
  explicit ScreenRig(std::string_view keys = "", std::int64_t clockHundredths = 0);

  Pc& pc() { return pc_; }
  Display& display() { return pc_.display(); }
  HeadlessHost& host() { return host_; }

  // Runs one screen until it names the next one; nullopt when the keys
  // ran out while it polled.
  std::optional<Screen> Run(const std::function<Screen(Pc&)>& screen);

  // Runs the screen loop from `first` until the keys run out.
  int RunProgramFrom(Screen first);

  // The display generation at each shot:NAME of the script, in order.
  const std::vector<std::uint64_t>& shotGenerations() const { return shotGenerations_; }
  // The screen as it stood at each shot, in order.
  const std::vector<Frame>& shotFrames() const { return shotFrames_; }

 private:
  HeadlessHost host_;
  Pc pc_;
  std::vector<std::uint64_t> shotGenerations_;
  std::vector<Frame> shotFrames_;
};

// The screen as it stands.
Frame Snapshot(const Display& display);

// Runs the opening on the headless host and calls `hold` with the display
// of each screen that stands still for 1.5 s or more of its virtual time
// (the grey frame with the title, the two jokes), then of the menu it ends
// on.
void ForEachOpeningHold(const std::function<void(const Display&)>& hold);

}  // namespace prismatollo::test
