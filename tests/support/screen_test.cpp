#include "support/screen_test.h"

#include <filesystem>
#include <string>

#include "app/screen_loop.h"
#include "host/common/key_script.h"
#include "platform/runtime.h"

namespace prismatollo::test {

namespace {

PcSettings RigSettings() {
  PcSettings settings;
  // Screens under test never print; should one, keep it out of the tree.
  settings.printer =
      (std::filesystem::temp_directory_path() / "prismatollo-screen-test.txt").string();
  return settings;
}

}  // namespace

ScreenRig::ScreenRig(std::string_view keys, std::int64_t clockHundredths)
    : host_(ParseKeyScript(keys), clockHundredths), pc_(host_, RigSettings()) {
  host_.SetShotHandler([this](const std::string&, const Display& display) {
    shotGenerations_.push_back(display.generation());
    shotFrames_.push_back(Snapshot(display));
  });
}

std::optional<Screen> ScreenRig::Run(const std::function<Screen(Pc&)>& screen) {
  try {
    return screen(pc_);
  } catch (const ProgramEnd&) {
    return std::nullopt;
  }
}

int ScreenRig::RunProgramFrom(Screen first) {
  return RunProgram(pc_, first);
}

Frame Snapshot(const Display& display) {
  Frame frame;
  display.Render(frame);
  return frame;
}

void ForEachOpeningHold(const std::function<void(const Display&)>& hold) {
  // Shots every 50 ms (250 us a count: the holds stand over 2 s, every
  // other screen under 1 s) until well into the menu.
  constexpr int kShotMs = 50;
  constexpr int kHoldShots = 1500 / kShotMs;
  constexpr int kShots = 24000 / kShotMs;
  std::string keys;
  for (int i = 0; i < kShots; ++i) keys += "+" + std::to_string(kShotMs) + " shot:hold ";
  ScreenRig rig(keys);
  std::uint64_t last = 0;
  int same = 0;
  rig.host().SetShotHandler([&](const std::string&, const Display& display) {
    same = display.generation() == last ? same + 1 : 0;
    last = display.generation();
    if (same == kHoldShots) hold(display);
  });
  rig.RunProgramFrom(Screen::IntroSequence);
}

}  // namespace prismatollo::test
