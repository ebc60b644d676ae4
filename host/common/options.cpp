#include "host/common/options.h"

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace prismatollo {

namespace {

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
    "  --help                  print this help and exit\n"
    "  --version               print the version and exit\n"
    "\n"
    "A key script is items separated by blanks: a printable character is that\n"
    "key; ENTER, ESC, SPACE, TAB, BACKSPACE, UP, DOWN, LEFT, RIGHT, HOME, END,\n"
    "PGUP, PGDN, INS, DEL and F1 to F12 name keys; +MS waits MS milliseconds\n"
    "before the next item; shot:FILE writes a screenshot. Example:\n"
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

}  // namespace

std::string UsageLine() {
  return "Usage: prismatollo [--host window|headless|terminal] [--fullscreen] [--mute] [--count-us N] "
         "[--clock HH:MM:SS.hh] [--keys SCRIPT | --keys-file FILE] [--screenshot FILE] "
         "[--wav FILE] [--printer DEST] [--help] [--version]";
}

CommandLine ParseCommandLine(int argc, const char* const* argv) {
  CLI::App app{"Prismatollo", "prismatollo"};
  app.set_help_flag();  // --help is ours, with our own text

  bool help = false;
  bool version = false;
  std::string host = "window";
  std::string countText;
  std::string clockText;
  std::string keysText;
  std::string keysFile;
  Options options;

  app.add_flag("--help", help);
  app.add_flag("--version", version);
  app.add_option("--host", host);
  app.add_flag("--fullscreen", options.fullscreen);
  app.add_flag("--mute", options.mute);
  CLI::Option* countOption = app.add_option("--count-us", countText);
  CLI::Option* clockOption = app.add_option("--clock", clockText);
  CLI::Option* keysOption = app.add_option("--keys", keysText);
  CLI::Option* keysFileOption = app.add_option("--keys-file", keysFile);
  keysOption->excludes(keysFileOption);
  app.add_option("--screenshot", options.screenshot);
  CLI::Option* wavOption = app.add_option("--wav", options.wav);
  app.add_option("--printer", options.printer);
  app.add_option("--trace", options.trace)->group("");  // developer aid, not in the help

  std::vector<std::string> arguments;
  for (int i = argc - 1; i > 0; --i) arguments.emplace_back(argv[i]);
  try {
    app.parse(arguments);
  } catch (const CLI::ParseError& error) {
    return Refuse(error.what());
  }

  if (help) {
    CommandLine result;
    result.output = UsageLine() + "\n\n" + std::string(kHelpBody);
    return result;
  }
  if (version) {
    CommandLine result;
    result.output = std::string(kProgramVersion) + "\n";
    return result;
  }

  if (host == "window") {
    options.host = HostKind::Window;
  } else if (host == "headless") {
    options.host = HostKind::Headless;
  } else if (host == "terminal") {
    options.host = HostKind::Terminal;
  } else {
    return Refuse("--host must be window, headless or terminal, not " + Quoted(host));
  }
  if (*countOption && !ParseCount(countText, options.countUs)) {
    return Refuse("--count-us must be " + std::string(kCountRule) + ", not " + Quoted(countText));
  }
  if (*clockOption && !ParseClock(clockText, options.clockHundredths)) {
    return Refuse("--clock must be " + std::string(kClockRule) + ", not " + Quoted(clockText));
  }
  if (options.host != HostKind::Headless) {
    for (const CLI::Option* headlessOnly : {keysOption, keysFileOption, wavOption}) {
      if (*headlessOnly) {
        return Refuse(headlessOnly->get_name() + " works only with --host headless");
      }
    }
  }

  if (*keysOption) {
    try {
      options.keys = ParseKeyScript(keysText);
    } catch (const KeyScriptError& error) {
      return Refuse(std::string("--keys: ") + error.what());
    }
  } else if (*keysFileOption) {
    std::string text;
    if (!ReadWholeFile(keysFile, text)) {
      return Refuse("cannot read --keys-file " + keysFile + ": " + std::strerror(errno),
                    /*withUsage=*/false);
    }
    try {
      options.keys = ParseKeyScript(text);
    } catch (const KeyScriptError& error) {
      return Refuse("--keys-file " + keysFile + ": " + error.what());
    }
  }

  CommandLine result;
  result.run = true;
  result.options = std::move(options);
  return result;
}

}  // namespace prismatollo
