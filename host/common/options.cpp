#include "host/common/options.h"

#include <sys/stat.h>

#include <array>
#include <charconv>
#include <filesystem>
#include <optional>
#include <vector>

#include "host/common/setting_values.h"
#include "platform/time_units.h"

namespace prismatollo {

namespace {

constexpr int kMaxScale = 8;
constexpr int kMaxVolume = 100;
constexpr std::int64_t kMaxPrinterTimeoutS = kSecondsPerDay;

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
    "  --printer-timeout S     seconds a printer may take nothing before the game\n"
    "                          reports 24 \"Device timeout\" (default: 30)\n"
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

// The options, as the command line names them.
enum class Opt {
  Help,
  Version,
  Host,
  Fullscreen,
  Mute,
  CountUs,
  Clock,
  Keys,
  KeysFile,
  Screenshot,
  Wav,
  Gif,
  Record,
  CaptureDir,
  Scale,
  Volume,
  Verbose,
  Printer,
  PrinterTimeout,
  Trace,
  Count
};

constexpr unsigned HostBit(HostKind kind) {
  return 1u << static_cast<unsigned>(kind);
}
constexpr unsigned kWindow = HostBit(HostKind::Window);
constexpr unsigned kHeadless = HostBit(HostKind::Headless);
constexpr unsigned kTerminal = HostBit(HostKind::Terminal);
constexpr unsigned kEveryHost = kWindow | kHeadless | kTerminal;

struct OptionSpec {
  std::string_view name;
  std::string_view shortName;  // "-h", or empty
  bool takesValue;
  unsigned hosts;  // the hosts it means something to
};

constexpr std::array<OptionSpec, static_cast<std::size_t>(Opt::Count)> kOptionSpecs = {{
    {"--help", "-h", false, kEveryHost},
    {"--version", "-V", false, kEveryHost},
    {"--host", "", true, kEveryHost},
    {"--fullscreen", "", false, kWindow},
    {"--mute", "", false, kWindow | kTerminal},
    {"--count-us", "", true, kEveryHost},
    {"--clock", "", true, kHeadless},
    {"--keys", "", true, kHeadless},
    {"--keys-file", "", true, kHeadless},
    {"--screenshot", "", true, kEveryHost},
    {"--wav", "", true, kHeadless},
    {"--gif", "", true, kWindow | kHeadless},
    {"--record", "", true, kWindow},
    {"--capture-dir", "", true, kWindow},
    {"--scale", "", true, kWindow},
    {"--volume", "", true, kWindow},
    {"--verbose", "", false, kHeadless},
    {"--printer", "", true, kEveryHost},
    {"--printer-timeout", "", true, kEveryHost},
    {"--trace", "", true, kWindow},  // a developer aid, not in the help
}};

const OptionSpec& SpecOf(Opt opt) {
  return kOptionSpecs[static_cast<std::size_t>(opt)];
}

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

// What the command line gave: each option at most once, its value if any.
class Given {
 public:
  bool Has(Opt opt) const { return values_[Index(opt)].has_value(); }
  const std::string& Value(Opt opt) const { return *values_[Index(opt)]; }
  void Set(Opt opt, std::string value) { values_[Index(opt)] = std::move(value); }

 private:
  static std::size_t Index(Opt opt) { return static_cast<std::size_t>(opt); }
  std::array<std::optional<std::string>, static_cast<std::size_t>(Opt::Count)> values_;
};

CommandLine Refuse(const std::string& message, bool withUsage = true) {
  CommandLine result;
  result.exitStatus = kUsageExitStatus;
  result.error = "prismatollo: " + message + "\n";
  if (withUsage) result.error += UsageLine() + "\n";
  return result;
}

std::optional<Opt> FindOption(std::string_view name) {
  for (std::size_t i = 0; i < kOptionSpecs.size(); ++i) {
    if (kOptionSpecs[i].name == name || (!name.empty() && kOptionSpecs[i].shortName == name)) {
      return static_cast<Opt>(i);
    }
  }
  return std::nullopt;
}

// Reads the options and their values: "--name", "--name VALUE",
// "--name=VALUE", or "-h" and "-V". An error is the message to refuse the
// line with.
std::optional<std::string> ReadArguments(int argc, const char* const* argv, Given& given) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    const bool longForm = argument.starts_with("--");
    const std::size_t equals = longForm ? argument.find('=') : std::string_view::npos;
    const std::string_view name = argument.substr(0, equals);
    const std::optional<Opt> opt = FindOption(name);
    if (!opt && !longForm) return "unexpected argument " + Quoted(argument);
    if (!opt) return "unknown option " + Quoted(name);
    const std::string shown(SpecOf(*opt).name);
    if (given.Has(*opt)) return shown + " is given more than once";
    std::string value;
    if (!SpecOf(*opt).takesValue) {
      if (equals != std::string_view::npos) return shown + " takes no value";
    } else if (equals != std::string_view::npos) {
      value = argument.substr(equals + 1);
    } else if (i + 1 < argc) {
      value = argv[++i];
    } else {
      return shown + " needs a value";
    }
    given.Set(*opt, std::move(value));
  }
  return std::nullopt;
}

// A whole number from `low` to `high`, in plain digits.
bool ParseWhole(std::string_view text, std::int64_t low, std::int64_t high, std::int64_t& value) {
  if (text.empty() || text.size() > 10) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  std::int64_t parsed = 0;
  std::from_chars(text.data(), text.data() + text.size(), parsed);
  if (parsed < low || parsed > high) return false;
  value = parsed;
  return true;
}

// `opt`'s value as a whole number from `low` to `high`, else the message.
// `unit` names what it counts (" of seconds"), or is empty.
std::optional<std::string> WholeValue(const Given& given, Opt opt, std::int64_t low,
                                      std::int64_t high, std::string_view unit,
                                      std::int64_t& value) {
  if (!given.Has(opt) || ParseWhole(given.Value(opt), low, high, value)) return std::nullopt;
  return std::string(SpecOf(opt).name) + " must be a whole number" + std::string(unit) + " from " +
         std::to_string(low) + " to " + std::to_string(high) + ", not " + Quoted(given.Value(opt));
}

// The values of the options that take numbers or names.
std::optional<std::string> ApplyValues(const Given& given, Options& options) {
  if (given.Has(Opt::Host)) {
    const std::string& host = given.Value(Opt::Host);
    const HostName* named = nullptr;
    for (const HostName& candidate : kHostNames) {
      if (candidate.name == host) named = &candidate;
    }
    if (named == nullptr) return "--host must be window, headless or terminal, not " + Quoted(host);
    options.host = named->kind;
  }
  if (given.Has(Opt::CountUs) && !ParseCount(given.Value(Opt::CountUs), options.countUs)) {
    return "--count-us must be " + std::string(kCountRule) + ", not " +
           Quoted(given.Value(Opt::CountUs));
  }
  if (given.Has(Opt::Clock) && !ParseClock(given.Value(Opt::Clock), options.clockHundredths)) {
    return "--clock must be " + std::string(kClockRule) + ", not " +
           Quoted(given.Value(Opt::Clock));
  }
  std::int64_t scale = options.scale;
  std::int64_t volume = options.volume;
  std::int64_t timeoutS = options.printerTimeoutMs / kMillisecondsPerSecond;
  for (auto error :
       {WholeValue(given, Opt::Scale, 1, kMaxScale, "", scale),
        WholeValue(given, Opt::Volume, 0, kMaxVolume, "", volume),
        WholeValue(given, Opt::PrinterTimeout, 1, kMaxPrinterTimeoutS, " of seconds", timeoutS)}) {
    if (error) return error;
  }
  options.scale = static_cast<int>(scale);
  options.volume = static_cast<int>(volume);
  options.printerTimeoutMs = timeoutS * kMillisecondsPerSecond;
  options.fullscreen = given.Has(Opt::Fullscreen);
  options.mute = given.Has(Opt::Mute);
  options.verbose = given.Has(Opt::Verbose);
  return std::nullopt;
}

// The options that name files, which must not be empty.
std::optional<std::string> ApplyFileNames(const Given& given, Options& options) {
  const std::pair<Opt, std::string*> files[] = {
      {Opt::KeysFile, nullptr},       {Opt::Screenshot, &options.screenshot},
      {Opt::Wav, &options.wav},       {Opt::Gif, &options.gif},
      {Opt::Record, &options.record}, {Opt::Printer, &options.printer},
      {Opt::Trace, &options.trace},
  };
  for (const auto& [opt, setting] : files) {
    if (!given.Has(opt)) continue;
    if (given.Value(opt).empty()) {
      return std::string(SpecOf(opt).name) + ": the file name is empty";
    }
    if (setting != nullptr) *setting = given.Value(opt);
  }
  if (given.Has(Opt::CaptureDir)) options.captureDir = given.Value(Opt::CaptureDir);
  return std::nullopt;
}

// True when writing `output` would overwrite the file at `printout`: the
// same path once resolved, or the same file under another name. Devices
// and FIFOs are written through, never overwritten.
bool SameFile(const std::string& printout, const std::string& output) {
  namespace fs = std::filesystem;
  struct stat first = {};
  struct stat second = {};
  const bool firstExists = stat(printout.c_str(), &first) == 0;
  const bool secondExists = stat(output.c_str(), &second) == 0;
  if (firstExists && secondExists) {
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino && S_ISREG(first.st_mode);
  }
  std::error_code firstError;
  std::error_code secondError;
  const fs::path a = fs::weakly_canonical(fs::absolute(printout, firstError), firstError);
  const fs::path b = fs::weakly_canonical(fs::absolute(output, secondError), secondError);
  return !firstError && !secondError && a == b;
}

// Settings that do not go together.
std::optional<std::string> CheckCombinations(const Given& given, const Options& options) {
  // Every option that means nothing to the chosen host is refused alike.
  for (std::size_t i = 0; i < kOptionSpecs.size(); ++i) {
    const auto opt = static_cast<Opt>(i);
    if (given.Has(opt) && (SpecOf(opt).hosts & HostBit(options.host)) == 0) {
      return std::string(SpecOf(opt).name) + " works only with --host " +
             NamesOf(SpecOf(opt).hosts);
    }
  }
  if (given.Has(Opt::Keys) && given.Has(Opt::KeysFile)) {
    return "--keys-file cannot be used with --keys";
  }
  if (options.printer.starts_with('|')) return std::nullopt;  // a command, not a file
  for (Opt output : {Opt::Screenshot, Opt::Wav, Opt::Gif}) {
    if (given.Has(output) && SameFile(options.printer, given.Value(output))) {
      return "--printer and " + std::string(SpecOf(output).name) + " name the same file " +
             Quoted(options.printer) + "; the printout would be overwritten";
    }
  }
  return std::nullopt;
}

// The script of --keys or --keys-file, if any; its clock: and count-us:
// items stand unless the command line gives --clock or --count-us.
std::optional<CommandLine> LoadKeys(const Given& given, Options& options) {
  ScriptSettings settings;
  if (given.Has(Opt::Keys)) {
    try {
      options.keys = ParseKeyScript(given.Value(Opt::Keys), &settings);
    } catch (const KeyScriptError& error) {
      return Refuse(std::string("--keys: ") + error.what());
    }
  } else if (given.Has(Opt::KeysFile)) {
    const std::string where = "--keys-file " + Quoted(given.Value(Opt::KeysFile)) + ": ";
    try {
      options.keys = ReadKeyScriptFile(given.Value(Opt::KeysFile), &settings);
    } catch (const KeyScriptFileError& error) {
      return Refuse(where + error.what(), /*withUsage=*/false);
    } catch (const KeyScriptError& error) {
      return Refuse(where + error.what());
    }
  }
  if (settings.clockHundredths && !given.Has(Opt::Clock)) {
    options.clockHundredths = *settings.clockHundredths;
  }
  if (settings.countUs && !given.Has(Opt::CountUs)) options.countUs = *settings.countUs;
  return std::nullopt;
}

CommandLine Print(std::string text) {
  CommandLine result;
  result.output = std::move(text);
  return result;
}

}  // namespace

std::string UsageLine() {
  return "Usage: prismatollo [--host window|headless|terminal] [--fullscreen] [--mute] "
         "[--count-us N] [--clock HH:MM:SS.hh] [--keys SCRIPT | --keys-file FILE] "
         "[--screenshot FILE] [--wav FILE] [--gif FILE] [--record FILE] [--capture-dir DIR] "
         "[--scale N] [--volume 0-100] [--printer DEST] [--printer-timeout S] [--verbose] "
         "[--help] [--version]";
}

CommandLine ParseCommandLine(int argc, const char* const* argv) {
  Given given;
  if (const auto error = ReadArguments(argc, argv, given)) return Refuse(*error);
  if (given.Has(Opt::Help)) return Print(UsageLine() + "\n\n" + std::string(kHelpBody));
  if (given.Has(Opt::Version)) return Print(std::string(kProgramVersion) + "\n");

  Options options;
  if (auto error = ApplyValues(given, options)) return Refuse(*error);
  if (auto error = ApplyFileNames(given, options)) return Refuse(*error);
  if (auto error = CheckCombinations(given, options)) return Refuse(*error);
  if (auto refused = LoadKeys(given, options)) return *std::move(refused);

  CommandLine result;
  result.run = true;
  result.options = std::move(options);
  return result;
}

}  // namespace prismatollo
