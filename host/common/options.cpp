#include "host/common/options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <optional>
#include <vector>

namespace prismatollo {

namespace {

constexpr int kMaxScale = 8;
constexpr int kMaxVolume = 100;

constexpr std::string_view kHelpBody =
    "Prismatollo: raise and lower the red, green and blue of the background\n"
    "until it matches the colour of the disc.\n"
    "\n"
    "Options:\n"
    "  --host window|headless|terminal\n"
    "                          where the game runs (default: window). headless has\n"
    "                          no window and no sound; its clock is virtual and only\n"
    "                          moves while the program waits. terminal plays in the\n"
    "                          terminal it is started from, over SSH too\n"
    "  --fullscreen            window: start in fullscreen (Alt+Enter toggles it)\n"
    "  --mute                  window, terminal: no sound\n"
    "  --count-us N            microseconds per pause count, a positive whole number\n"
    "                          (default: 250)\n"
    "  --clock HH:MM:SS.hh     headless: the time of day at the start\n"
    "                          (default: 00:00:00.00)\n"
    "  --keys SCRIPT           headless: keys to type, see below\n"
    "  --keys-file FILE        headless: the same, read from FILE\n"
    "  --screenshot FILE       write the screen at the end as an indexed PNG\n"
    "  --wav FILE              headless: write the speaker's signal as a WAV file\n"
    "  --printer DEST          where LPT1 prints: a file or device, or |COMMAND\n"
    "                          (default: prismatollo-printer.txt)\n"
    "  --gif FILE              window, headless: write the run as an animated GIF\n"
    "  --record FILE           window: write the keys typed as a key script that\n"
    "                          --host headless --keys-file FILE replays\n"
    "  --capture-dir DIR       window: where the capture keys write their files\n"
    "  --scale N               window: open at N times 640 x 480 (1 to 8)\n"
    "  --volume N              window: the speaker's level, 0 to 100 (default: 100;\n"
    "                          0 is --mute)\n"
    "  --verbose               headless: say how long the run lasted\n"
    "  -h, --help              print this help and exit\n"
    "  -V, --version           print the version and exit\n"
    "\n"
    "A key script is items separated by blanks: a printable character is that\n"
    "key; ENTER, ESC, SPACE, TAB, BACKSPACE, UP, DOWN, LEFT, RIGHT, HOME, END,\n"
    "PGUP, PGDN, INS, DEL, F1 to F12 and CTRL+A to CTRL+Z name keys; +MS waits\n"
    "MS milliseconds before the next item; shot:FILE writes a screenshot;\n"
    "clock:HH:MM:SS.hh and count-us:N set --clock and --count-us unless the\n"
    "command line gives them. A line whose first non-blank character is # is a\n"
    "comment. Example:\n"
    "  prismatollo --host headless --keys \"+20000 1 +500 shot:challenge.png\"\n"
    "The run ends when the program waits for a key and the script has none left.\n";

std::string Quoted(std::string_view text) {
  std::string quoted = "\"";
  quoted += text;
  quoted += '"';
  return quoted;
}

CommandLine Refuse(const std::string& message, bool withUsage = true) {
  CommandLine result;
  result.exitStatus = kUsageExitStatus;
  result.error = "prismatollo: " + message + "\n";
  if (withUsage) result.error += UsageLine() + "\n";
  return result;
}

// The whole file, or false with errno set.
bool ReadWholeFile(const std::string& path, std::string& text) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  std::vector<char> chunk(1 << 14);
  std::size_t got = 0;
  while ((got = std::fread(chunk.data(), 1, chunk.size(), file)) > 0)
    text.append(chunk.data(), got);
  const bool failed = std::ferror(file) != 0;
  const int savedErrno = errno;
  std::fclose(file);
  errno = failed ? (savedErrno != 0 ? savedErrno : EIO) : 0;
  return !failed;
}

// A whole number from `low` to `high`, digits only.
bool ParseWhole(std::string_view text, int low, int high, int& value) {
  if (text.empty() || text.size() > 3) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  int parsed = 0;
  std::from_chars(text.data(), text.data() + text.size(), parsed);
  if (parsed < low || parsed > high) return false;
  value = parsed;
  return true;
}

// The command line as given, before its values are checked.
struct Given {
  bool help = false;
  bool version = false;
  std::string host = "window";
  std::string countText, clockText, keysText, keysFile, scaleText, volumeText;
  CLI::Option* count = nullptr;
  CLI::Option* clock = nullptr;
  CLI::Option* keys = nullptr;
  CLI::Option* keysFileOption = nullptr;
  CLI::Option* scale = nullptr;
  CLI::Option* volume = nullptr;
  // The options that mean something to some hosts only, with those hosts.
  std::vector<std::pair<const CLI::Option*, unsigned>> limited;
};

constexpr unsigned HostBit(HostKind kind) {
  return 1u << static_cast<unsigned>(kind);
}
constexpr unsigned kWindow = HostBit(HostKind::Window);
constexpr unsigned kHeadless = HostBit(HostKind::Headless);
constexpr unsigned kTerminal = HostBit(HostKind::Terminal);

struct HostName {
  HostKind kind;
  std::string_view name;
};
constexpr HostName kHostNames[] = {{HostKind::Window, "window"},
                                   {HostKind::Headless, "headless"},
                                   {HostKind::Terminal, "terminal"}};

// "window", "window or terminal": the hosts of `hosts`.
std::string NamesOf(unsigned hosts) {
  std::string names;
  for (const HostName& host : kHostNames) {
    if ((hosts & HostBit(host.kind)) == 0) continue;
    if (!names.empty()) names += " or ";
    names += host.name;
  }
  return names;
}

void Declare(CLI::App& app, Given& given, Options& options) {
  app.set_help_flag();  // --help is ours, with our own text
  app.add_flag("-h,--help", given.help);
  app.add_flag("-V,--version", given.version);
  app.add_option("--host", given.host);
  given.count = app.add_option("--count-us", given.countText);
  given.clock = app.add_option("--clock", given.clockText);
  given.keys = app.add_option("--keys", given.keysText);
  given.keysFileOption = app.add_option("--keys-file", given.keysFile);
  given.keys->excludes(given.keysFileOption);
  given.scale = app.add_option("--scale", given.scaleText);
  given.volume = app.add_option("--volume", given.volumeText);
  app.add_option("--screenshot", options.screenshot);
  app.add_option("--printer", options.printer);
  given.limited = {
      {app.add_flag("--fullscreen", options.fullscreen), kWindow},
      {app.add_flag("--mute", options.mute), kWindow | kTerminal},
      {app.add_option("--record", options.record), kWindow},
      {app.add_option("--capture-dir", options.captureDir), kWindow},
      {given.scale, kWindow},
      {given.volume, kWindow},
      // A developer aid, not in the help.
      {app.add_option("--trace", options.trace)->group(""), kWindow},
      {app.add_option("--gif", options.gif), kWindow | kHeadless},
      {given.clock, kHeadless},
      {given.keys, kHeadless},
      {given.keysFileOption, kHeadless},
      {app.add_option("--wav", options.wav), kHeadless},
      {app.add_flag("--verbose", options.verbose), kHeadless},
  };
}

// The values that must be checked; empty when all are good.
std::optional<CommandLine> CheckValues(const Given& given, Options& options) {
  const auto named = std::find_if(std::begin(kHostNames), std::end(kHostNames),
                                  [&](const HostName& host) { return host.name == given.host; });
  if (named == std::end(kHostNames)) {
    return Refuse("--host must be window, headless or terminal, not " + Quoted(given.host));
  }
  options.host = named->kind;
  if (*given.count && !ParseCount(given.countText, options.countUs)) {
    return Refuse("--count-us must be " + std::string(kCountRule) + ", not " +
                  Quoted(given.countText));
  }
  if (*given.clock && !ParseClock(given.clockText, options.clockHundredths)) {
    return Refuse("--clock must be " + std::string(kClockRule) + ", not " +
                  Quoted(given.clockText));
  }
  if (*given.scale && !ParseWhole(given.scaleText, 1, kMaxScale, options.scale)) {
    return Refuse("--scale must be a whole number from 1 to " + std::to_string(kMaxScale) +
                  ", not " + Quoted(given.scaleText));
  }
  if (*given.volume && !ParseWhole(given.volumeText, 0, kMaxVolume, options.volume)) {
    return Refuse("--volume must be a whole number from 0 to " + std::to_string(kMaxVolume) +
                  ", not " + Quoted(given.volumeText));
  }
  // Every option that means nothing to the chosen host is refused alike.
  for (const auto& [option, hosts] : given.limited) {
    if (*option && (hosts & HostBit(options.host)) == 0) {
      return Refuse("--" + option->get_lnames().front() + " works only with --host " +
                    NamesOf(hosts));
    }
  }
  return std::nullopt;
}

// The script of --keys or --keys-file; its clock: and count-us: items
// stand unless the command line gives --clock or --count-us.
std::optional<CommandLine> ReadKeys(const Given& given, Options& options) {
  std::string text = given.keysText;
  std::string where = "--keys";
  if (*given.keysFileOption) {
    if (!ReadWholeFile(given.keysFile, text)) {
      return Refuse("cannot read --keys-file " + given.keysFile + ": " + std::strerror(errno),
                    /*withUsage=*/false);
    }
    where = "--keys-file " + given.keysFile;
  } else if (!*given.keys) {
    return std::nullopt;
  }
  ScriptSettings settings;
  try {
    options.keys = ParseKeyScript(text, &settings);
  } catch (const KeyScriptError& error) {
    return Refuse(where + ": " + error.what());
  }
  if (settings.clockHundredths && !*given.clock)
    options.clockHundredths = *settings.clockHundredths;
  if (settings.countUs && !*given.count) options.countUs = *settings.countUs;
  return std::nullopt;
}

}  // namespace

std::string UsageLine() {
  return "Usage: prismatollo [--host window|headless|terminal] [--fullscreen] [--mute] [--count-us "
         "N] "
         "[--clock HH:MM:SS.hh] [--keys SCRIPT | --keys-file FILE] [--screenshot FILE] "
         "[--wav FILE] [--gif FILE] [--record FILE] [--capture-dir DIR] [--scale N] "
         "[--volume 0-100] [--printer DEST] [--verbose] [--help] [--version]";
}

CommandLine ParseCommandLine(int argc, const char* const* argv) {
  CLI::App app{"Prismatollo", "prismatollo"};
  Given given;
  Options options;
  Declare(app, given, options);
  std::vector<std::string> arguments;
  for (int i = argc - 1; i > 0; --i) arguments.emplace_back(argv[i]);
  try {
    app.parse(arguments);
  } catch (const CLI::ParseError& error) {
    return Refuse(error.what());
  }

  if (given.help || given.version) {
    CommandLine result;
    result.output = given.help ? UsageLine() + "\n\n" + std::string(kHelpBody)
                               : std::string(kProgramVersion) + "\n";
    return result;
  }
  if (std::optional<CommandLine> refused = CheckValues(given, options)) return *refused;
  if (std::optional<CommandLine> refused = ReadKeys(given, options)) return *refused;

  CommandLine result;
  result.run = true;
  result.options = std::move(options);
  return result;
}

}  // namespace prismatollo
