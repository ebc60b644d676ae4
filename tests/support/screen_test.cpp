#include "support/screen_test.h"

#include <filesystem>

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

}  // namespace prismatollo::test
