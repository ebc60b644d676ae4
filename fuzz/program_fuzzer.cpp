// The whole program under libFuzzer: the input bytes become a key script,
// which is typed into a full run on the headless host, from the intro to
// wherever the keys lead. The virtual clock never waits in real time and
// the script is short, so every run ends quickly by itself.
//
// The bytes, read in order (the first three set the time of day, which
// seeds the challenges):
//   0x00-0x86  one key: see KeyToken
//   0x87-0xBF  a wait of (next byte) x 50 ms, long enough to span any pause
//   0xC0-0xFF  a flood: (next byte + 1) times the key of the byte after
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>

#include "app/screen_loop.h"
#include "fuzz/unit_cpu_limit.h"
#include "host/common/key_script.h"
#include "host/headless/headless_host.h"
#include "platform/display.h"
#include "platform/pc.h"
#include "platform/runtime.h"
#include "platform/time_units.h"

namespace prismatollo {

namespace {

constexpr std::size_t kClockBytes = 3;
constexpr std::uint8_t kFirstWait = 0x87;
constexpr std::uint8_t kFirstFlood = 0xC0;
constexpr int kWaitStepMs = 50;
// Enough keys to take a level from its lowest to its highest and back many
// times, few enough that a run stays well under a second.
constexpr std::size_t kMaxKeys = 4096;

// Every key the keyboard gives (the printable characters, then the named
// keys), then the game's own keys once more so that the fuzzer meets them
// often: the menu's digits, the adjustments, the challenge's end keys and
// the appeal's "D".
constexpr std::string_view kNamedKeys[] = {
    "ENTER", "ESC", "SPACE", "TAB",  "BACKSPACE", "UP",  "DOWN", "LEFT", "RIGHT",
    "HOME",  "END", "PGUP",  "PGDN", "INS",       "DEL", "F1",   "F2",   "F3",
    "F4",    "F5",  "F6",    "F7",   "F8",        "F9",  "F10",  "F11",  "F12",
};
constexpr std::string_view kGameKeys[] = {
    "1", "2", "3", "Q", "W", "E", "q", "w", "e", "x", "X", "d", "D", "ENTER",
};
constexpr int kFirstPrintable = '!';
constexpr int kPrintableCount = '~' - '!' + 1;
constexpr int kNamedCount = static_cast<int>(std::size(kNamedKeys));
constexpr int kKeyTokenCount =
    kPrintableCount + kNamedCount + static_cast<int>(std::size(kGameKeys));
static_assert(kKeyTokenCount == kFirstWait, "one byte value per key below the waits");

// The key script item of a key byte.
std::string KeyToken(std::uint8_t byte) {
  int index = byte % kKeyTokenCount;
  if (index < kPrintableCount) return std::string(1, static_cast<char>(kFirstPrintable + index));
  index -= kPrintableCount;
  if (index < kNamedCount) return std::string(kNamedKeys[index]);
  return std::string(kGameKeys[index - kNamedCount]);
}

struct FuzzRun {
  std::int64_t clockHundredths = 0;
  std::string script;
};

FuzzRun Decode(std::span<const std::uint8_t> bytes) {
  FuzzRun run;
  for (std::size_t i = 0; i < kClockBytes && i < bytes.size(); ++i)
    run.clockHundredths = run.clockHundredths * 256 + bytes[i];
  run.clockHundredths %= kHundredthsPerDay;

  std::size_t keys = 0;
  auto addKey = [&](std::uint8_t byte) {
    run.script += KeyToken(byte);
    run.script += ' ';
    ++keys;
  };
  std::size_t at = kClockBytes;
  auto next = [&]() -> std::uint8_t { return at < bytes.size() ? bytes[at++] : 0; };
  while (at < bytes.size() && keys < kMaxKeys) {
    const std::uint8_t byte = next();
    if (byte < kFirstWait) {
      addKey(byte);
    } else if (byte < kFirstFlood) {
      run.script += '+';
      run.script += std::to_string(next() * kWaitStepMs);
      run.script += ' ';
    } else {
      const int count = next() + 1;
      const std::uint8_t key = next();
      for (int n = 0; n < count && keys < kMaxKeys; ++n) addKey(key);
    }
  }
  return run;
}

[[noreturn]] void Fail(const char* what, int value, const FuzzRun& run) {
  std::fprintf(stderr, "prismatollo_fuzz: %s (%d)\nclock %lld, keys: %s\n", what, value,
               static_cast<long long>(run.clockHundredths), run.script.c_str());
  __builtin_trap();
}

// A printer failure is the machine's, so its number is a fair end. A range
// error (5) is not: nothing a player types may put a value out of range.
bool IsFairStatus(int status) {
  switch (status) {
    case 0:
    case static_cast<int>(ErrorCode::DeviceTimeout):
    case static_cast<int>(ErrorCode::DeviceFault):
    case static_cast<int>(ErrorCode::OutOfPaper):
    case static_cast<int>(ErrorCode::DeviceIoError):
    case static_cast<int>(ErrorCode::DeviceUnavailable):
      return true;
    default:
      return false;
  }
}

void RunOnce(std::span<const std::uint8_t> bytes) {
  const FuzzRun run = Decode(bytes);
  KeyScript script;
  try {
    script = ParseKeyScript(run.script);
  } catch (const KeyScriptError& error) {
    std::fprintf(stderr, "%s\n", error.what());
    Fail("a generated key script did not parse", 0, run);
  }

  HeadlessHost host(std::move(script), run.clockHundredths);
  PcSettings settings;
  // The order form goes nowhere: "D" in the appeal prints without leaving
  // a file behind, and a run never fails for want of a printer.
  settings.printer = "/dev/null";
  Pc pc(host, settings);
  const int status = RunProgram(pc);
  if (!IsFairStatus(status)) Fail("the run ended with an unexpected status", status, run);

  const ScreenMode mode = pc.display().mode();
  if (mode != ScreenMode::Text && mode != ScreenMode::Vga640x480 && mode != ScreenMode::Vga320x200)
    Fail("the run ended in a mode no screen uses", static_cast<int>(mode), run);
  Frame frame;
  pc.display().Render(frame);
}

}  // namespace

}  // namespace prismatollo

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const prismatollo::UnitCpuLimit limit(prismatollo::kFuzzHangCpu);
  prismatollo::RunOnce(std::span<const std::uint8_t>(data, size));
  return 0;
}
