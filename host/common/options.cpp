#include "host/common/options.h"

#include <array>
#include <charconv>
#include <optional>
#include <vector>

#include "host/common/output_names.h"
#include "host/common/setting_values.h"

namespace prismatollo {

namespace {

// Whether a refusal shows the usage after its line: a mistake in how the
// program is called does; one inside a key script file, or a file that
// cannot be read, names its place and the usage would add nothing.
enum class WithUsage { Yes, No };

std::string Shown(std::string_view value) {
  return Quoted(value, kShownValueBytes);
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

CommandLine Refuse(const std::string& message, WithUsage withUsage = WithUsage::Yes) {
  CommandLine result;
  result.exitStatus = kUsageExitStatus;
  result.error = "prismatollo: " + message + "\n";
  if (withUsage == WithUsage::Yes) result.error += UsageText() + "\n";
  return result;
}

const OptionRow* FindOption(std::string_view name) {
  for (const OptionRow& row : OptionRows()) {
    if (row.name == name || (!name.empty() && row.shortName == name)) return &row;
  }
  return nullptr;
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
    const OptionRow* row = FindOption(name);
    if (row == nullptr && !longForm) return "unexpected argument " + Shown(argument);
    if (row == nullptr) return "unknown option " + Shown(name);
    const std::string shown(row->name);
    if (given.Has(row->id)) return shown + " is given more than once";
    std::string value;
    if (row->value.empty()) {
      if (equals != std::string_view::npos) return shown + " takes no value";
    } else if (equals != std::string_view::npos) {
      value = argument.substr(equals + 1);
    } else if (i + 1 < argc) {
      value = argv[++i];
    } else {
      return shown + " needs a value";
    }
    given.Set(row->id, std::move(value));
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

// `opt`'s value as a whole number in the row's range, else the message.
// `unit` names what it counts (" of seconds"), or is empty.
std::optional<std::string> WholeValue(const Given& given, Opt opt, std::string_view unit,
                                      std::int64_t& value) {
  const OptionRow& row = RowOf(opt);
  if (!given.Has(opt) || ParseWhole(given.Value(opt), row.low, row.high, value)) {
    return std::nullopt;
  }
  return NameOf(opt) + " must be a whole number" + std::string(unit) + " from " +
         std::to_string(row.low) + " to " + std::to_string(row.high) + ", not " +
         Shown(given.Value(opt));
}

std::optional<std::string> ApplyHost(const Given& given, Options& options) {
  if (!given.Has(Opt::Host)) return std::nullopt;
  for (HostKind kind : {HostKind::Window, HostKind::Headless, HostKind::Terminal}) {
    if (HostNameOf(kind) == given.Value(Opt::Host)) {
      options.host = kind;
      return std::nullopt;
    }
  }
  std::string names = HostNames(kEveryHost, ", ");
  names.replace(names.rfind(", "), 2, " or ");
  return NameOf(Opt::Host) + " must be " + names + ", not " + Shown(given.Value(Opt::Host));
}

// The values of the options that take numbers or names.
std::optional<std::string> ApplyValues(const Given& given, Options& options) {
  if (auto error = ApplyHost(given, options)) return error;
  if (given.Has(Opt::CountUs) && !ParseCount(given.Value(Opt::CountUs), options.countUs)) {
    return NameOf(Opt::CountUs) + " must be " + std::string(kCountRule) + ", not " +
           Shown(given.Value(Opt::CountUs));
  }
  if (given.Has(Opt::Clock) && !ParseClock(given.Value(Opt::Clock), options.clockHundredths)) {
    return NameOf(Opt::Clock) + " must be " + std::string(kClockRule) + ", not " +
           Shown(given.Value(Opt::Clock));
  }
  std::int64_t scale = options.scale;
  std::int64_t volume = options.volume;
  std::int64_t timeoutS = options.printerTimeoutMs / kMillisecondsPerSecond;
  for (auto error :
       {WholeValue(given, Opt::Scale, "", scale), WholeValue(given, Opt::Volume, "", volume),
        WholeValue(given, Opt::PrinterTimeout, " of seconds", timeoutS)}) {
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

// The options that name files and folders, which must not be empty.
std::optional<std::string> ApplyNames(const Given& given, Options& options) {
  const std::pair<Opt, std::string*> settings[] = {
      {Opt::Screenshot, &options.screenshot},
      {Opt::Wav, &options.wav},
      {Opt::Gif, &options.gif},
      {Opt::Record, &options.record},
      {Opt::Printer, &options.printer},
      {Opt::Trace, &options.trace},
      {Opt::CaptureDir, &options.captureDir},
  };
  for (const OptionRow& row : OptionRows()) {
    if (row.names == Names::Nothing || !given.Has(row.id) || !given.Value(row.id).empty()) continue;
    return NameOf(row.id) +
           (row.names == Names::Folder ? ": the folder name is empty" : ": the file name is empty");
  }
  for (const auto& [opt, setting] : settings) {
    if (given.Has(opt)) *setting = given.Value(opt);
  }
  return std::nullopt;
}

// Settings that do not go together.
std::optional<std::string> CheckCombinations(const Given& given, const Options& options) {
  // Every option that means nothing to the chosen host is refused alike.
  for (const OptionRow& row : OptionRows()) {
    if (given.Has(row.id) && (row.hosts & HostBit(options.host)) == 0) {
      return std::string(row.name) + " works only with " + NameOf(Opt::Host) + " " +
             HostNames(row.hosts, " or ");
    }
  }
  if (given.Has(Opt::Keys) && given.Has(Opt::KeysFile)) {
    return NameOf(Opt::KeysFile) + " cannot be used with " + NameOf(Opt::Keys);
  }
  return std::nullopt;
}

// `path` as an error line shows it: as it is when every byte is one a
// terminal shows, else quoted with escapes; cut short when very long.
std::string ShownPath(std::string_view path) {
  for (char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < ' ' || byte == 0x7F) return Shown(path);
  }
  return path.size() > kShownValueBytes ? Shown(path) : std::string(path);
}

// Where the script's items come from, for its error lines: "--keys item 3"
// or "keys.txt:12".
std::string PlaceOf(const Given& given, const ScriptPlace& place) {
  if (given.Has(Opt::Keys)) return NameOf(Opt::Keys) + " item " + std::to_string(place.item);
  return ShownPath(given.Value(Opt::KeysFile)) + ":" + std::to_string(place.line);
}

// The script of --keys or --keys-file, if any; its clock: and count-us:
// items stand unless the command line gives --clock or --count-us.
std::optional<CommandLine> LoadKeys(const Given& given, Options& options,
                                    ScriptSettings& settings) {
  if (!given.Has(Opt::Keys) && !given.Has(Opt::KeysFile)) return std::nullopt;
  try {
    options.keys = given.Has(Opt::Keys) ? ParseKeyScript(given.Value(Opt::Keys), &settings)
                                        : ReadKeyScriptFile(given.Value(Opt::KeysFile), &settings);
  } catch (const KeyScriptFileError& error) {
    return Refuse(
        NameOf(Opt::KeysFile) + " " + Shown(given.Value(Opt::KeysFile)) + ": " + error.what(),
        WithUsage::No);
  } catch (const KeyScriptError& error) {
    return Refuse(PlaceOf(given, error.place()) + ": " + error.what(),
                  given.Has(Opt::Keys) ? WithUsage::Yes : WithUsage::No);
  }
  if (settings.clockHundredths && !given.Has(Opt::Clock)) {
    options.clockHundredths = *settings.clockHundredths;
  }
  if (settings.countUs && !given.Has(Opt::CountUs)) options.countUs = *settings.countUs;
  return std::nullopt;
}

// Two outputs that name the same file: the second would overwrite the first.
std::optional<CommandLine> CheckOutputs(const Given& given, const Options& options,
                                        const ScriptSettings& settings) {
  using Kind = NamedOutput::Kind;
  std::vector<NamedOutput> outputs;
  // The printer first: a printout is what earlier runs leave to be kept.
  if (!options.printer.starts_with('|')) {
    outputs.push_back({"", NameOf(Opt::Printer), options.printer, Kind::Printout});
  }
  for (const OptionRow& row : OptionRows()) {
    if (row.writes == Writes::File && row.id != Opt::Printer && given.Has(row.id)) {
      outputs.push_back({"", NameOf(row.id), given.Value(row.id), Kind::Written});
    }
  }
  for (const ScriptShot& shot : settings.shots) {
    outputs.push_back(
        {PlaceOf(given, shot.place), "shot:" + ShownPath(shot.file), shot.file, Kind::Shot});
  }
  const std::optional<OutputClash> clash = FindClash(outputs);
  if (!clash) return std::nullopt;
  const bool inScriptFile = outputs[clash->second].kind == Kind::Shot && given.Has(Opt::KeysFile);
  return Refuse(DescribeClash(outputs, *clash), inScriptFile ? WithUsage::No : WithUsage::Yes);
}

CommandLine Print(std::string text) {
  CommandLine result;
  result.output = std::move(text);
  return result;
}

}  // namespace

CommandLine ParseCommandLine(int argc, const char* const* argv) {
  Given given;
  if (const auto error = ReadArguments(argc, argv, given)) return Refuse(*error);
  if (given.Has(Opt::Help)) return Print(HelpText());
  if (given.Has(Opt::Version)) {
    // Appended, not joined with +: g++ 12 at -O2 warns falsely on the join.
    std::string version(kProgramVersion);
    version += '\n';
    return Print(std::move(version));
  }

  Options options;
  if (auto error = ApplyValues(given, options)) return Refuse(*error);
  if (auto error = ApplyNames(given, options)) return Refuse(*error);
  if (auto error = CheckCombinations(given, options)) return Refuse(*error);
  ScriptSettings settings;
  if (auto refused = LoadKeys(given, options, settings)) return *std::move(refused);
  if (auto refused = CheckOutputs(given, options, settings)) return *std::move(refused);

  CommandLine result;
  result.run = true;
  result.options = std::move(options);
  return result;
}

}  // namespace prismatollo
