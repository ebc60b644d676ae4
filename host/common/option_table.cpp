/*
 * Keeps the command line's options as one table and writes the usage and --help texts from it.
 * BuildRows makes the rows and checks their order; OptionRows builds them on first use and hands
 * out that same table from then on, to the parser as well as to the text functions here. For
 * --help each row's text goes through Expand, which fills in its fields, then Words, which splits
 * it, then Wrap, which lays it out. UsageText gives Wrap its bracketed groups directly, so a group
 * stays whole.
 */
#include "host/common/option_table.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "host/common/options.h"
#include "host/common/setting_values.h"

namespace prismatollo {

namespace {

// Widths are counted in bytes (word.size()), so a non-ASCII character in a help text would count
// as more than one column and break the line early.
constexpr std::size_t kColumns = 80;         // of the usage and --help
// Leaves 54 of the 80 columns for the descriptions. HelpOptions puts an option's head on a line of
// its own when it does not fit before this column.
constexpr std::size_t kHelpTextColumn = 26;  // where --help's descriptions start
constexpr std::string_view kUsageStart = "Usage: prismatollo ";
constexpr int kMaxScale = 8;
// Used twice in the --volume row, as the upper end of the accepted range and in the usage's
// "0-100", so the two cannot drift apart.
constexpr int kMaxVolume = 100;
// In seconds, while Options keeps the timeout in milliseconds; the parser multiplies after the
// range check. ParseWhole refuses more than 10 digits, so a limit longer than that could not be
// reached.
constexpr std::int64_t kMaxPrinterTimeoutS = kSecondsPerDay;

// Printed as it stands, without Words or Wrap: the line breaks are set by hand and each line must
// stay within kColumns. The same goes for kHelpClosing.
constexpr std::string_view kHelpIntroduction =
    "Prismatollo: raise and lower the red, green and blue of the background\n"
    "until it matches the colour of the disc.\n"
    "\n"
    "Options:\n";

// The leading line end makes the blank line after the last option, whose own line is already ended
// by HelpOptions.
constexpr std::string_view kHelpClosing =
    "\n"
    "A key script is items separated by blanks: a printable character is that\n"
    "key; ENTER, ESC, SPACE, TAB, BACKSPACE, UP, DOWN, LEFT, RIGHT, HOME, END,\n"
    "PGUP, PGDN, INS, DEL, F1 to F12 and CTRL+A to CTRL+Z name keys; +MS waits\n"
    "MS milliseconds before the next item; shot:FILE writes a screenshot;\n"
    "clock:HH:MM:SS.hh and count-us:N set --clock and --count-us unless the\n"
    "command line gives them. A line whose first non-blank character is # is a\n"
    "comment. Example:\n"
    "  prismatollo --host headless --keys \"+20000 1 +500 shot:challenge.png\"\n"
    "The run ends when the program waits for a key and the script has none left.\n"
    "\n"
    "A bad option ends the program with status 2 before it writes anything: one\n"
    "line says what is wrong, and for a key script where (FILE:LINE: for a file,\n"
    "the item's place in --keys). Two outputs that name the same file are a bad\n"
    "option too.\n";

struct HostName {
  HostKind kind;
  std::string_view name;
};
// The order here is the order in which HostNames lists hosts, in the usage and in error lines. A
// HostKind without an entry would get an empty name from HostNameOf and be left out by HostNames.
constexpr HostName kHostNames[] = {{HostKind::Window, "window"},
                                   {HostKind::Headless, "headless"},
                                   {HostKind::Terminal, "terminal"}};

// Rows stand in the order of Opt, because RowOf uses the enum value as an index. A row that sets
// no `hosts` applies to every host, and one with an empty `value` makes the parser refuse
// "--name=VALUE". Nothing called from here may use OptionRows, RowOf or NameOf: the table they
// read is still being initialised.
std::vector<OptionRow> BuildRows() {
  // The parser also starts from a default Options, so the defaults the texts name are the ones a
  // run gets, with no second copy to keep in step.
  const Options defaults;
  const auto whole = [](std::int64_t value) { return std::to_string(value); };
  std::vector<OptionRow> rows = {
      {.id = Opt::Host,
       .name = "--host",
       .value = HostNames(kEveryHost, "|"),
       .defaultValue = std::string(HostNameOf(defaults.host)),
       .help = "where the game runs (default:~{default}). headless has no window and no sound; "
               "its clock is virtual and only moves while the program waits. terminal plays in "
               "the terminal it is started from, over SSH too",
       .manual = "where the game runs. *{default}* (the default) opens a window with sound. "
                 "*terminal* plays in the terminal the game is started from, also over SSH, the "
                 "screen drawn in coloured character cells; sound comes from a local audio device "
                 "if one opens. *headless* runs without a window and without sound, on a clock of "
                 "its own that moves only while the game waits; it is for scripted runs, pictures "
                 "and recordings."},
      {.id = Opt::Fullscreen,
       .name = "--fullscreen",
       .hosts = kWindowHost,
       .help = "start in fullscreen (Alt+Enter toggles it)",
       .manual = "start the window in fullscreen (Alt+Enter switches back and forth)."},
      {.id = Opt::Mute,
       .name = "--mute",
       .hosts = kWindowHost | kTerminalHost,
       .help = "no sound",
       .manual = "play without sound; the game keeps the same pace."},
      {.id = Opt::CountUs,
       .name = "--count-us",
       .value = "N",
       .low = 1,
       .high = kMaxCountUs,
       .defaultValue = whole(defaults.countUs),
       .help = "microseconds per pause count, a positive whole number (default:~{default})",
       .manual = "how fast the opening and the pauses run: the length of one pause count in "
                 "microseconds, a whole number from {low} to {high} (default {default}). "
                 "Smaller is faster."},
      {.id = Opt::Clock,
       .name = "--clock",
       .value = "HH:MM:SS.hh",
       .hosts = kHeadlessHost,
       .defaultValue = FormatClock(defaults.clockHundredths),
       .help = "the time of day at the start (default:~{default})",
       .manual = "the time of day at the start (default {default}). Each challenge picks its "
                 "colours from the time of day, so the same clock and keys give the same game."},
      {.id = Opt::Keys,
       .name = "--keys",
       .value = "SCRIPT",
       .hosts = kHeadlessHost,
       .help = "keys to type, see below",
       .manual = "the keys to type, as a key script (see `KEY SCRIPTS`)."},
      {.id = Opt::KeysFile,
       .name = "--keys-file",
       .value = "FILE",
       .hosts = kHeadlessHost,
       .usage = UsageGroup::OrPrevious,
       .names = Names::File,
       .help = "the same, read from FILE",
       .manual = "the same, read from *FILE*."},
      {.id = Opt::Screenshot,
       .name = "--screenshot",
       .value = "FILE",
       .names = Names::File,
       .writes = Writes::File,
       .help = "write the screen at the end as an indexed PNG",
       .manual = "write the screen as it stands at the end of the run to *FILE* as an indexed "
                 "PNG picture."},
      {.id = Opt::Wav,
       .name = "--wav",
       .value = "FILE",
       .hosts = kHeadlessHost,
       .names = Names::File,
       .writes = Writes::File,
       .help = "write the speaker's signal as a WAV file",
       .manual = "write what the speaker played over the whole run to *FILE* as a 16-bit mono "
                 "WAV recording."},
      {.id = Opt::Gif,
       .name = "--gif",
       .value = "FILE",
       .hosts = kWindowHost | kHeadlessHost,
       .names = Names::File,
       .writes = Writes::File,
       .help = "write the run as an animated GIF",
       .manual = "write the whole run to *FILE* as an animated GIF picture of 640 x 480: a "
                 "frame each time the picture changes, with the colours it was shown in, lasting "
                 "as long as it stood (headless, on the game's own clock). Smaller screen modes "
                 "are enlarged by whole factors and centred. The file is written under another "
                 "name beside *FILE* and renamed once whole, so an earlier *FILE* stays as it was "
                 "when the recording fails."},
      {.id = Opt::Record,
       .name = "--record",
       .value = "FILE",
       .hosts = kWindowHost,
       .names = Names::File,
       .writes = Writes::File,
       .help = "write the keys typed as a key script that --host headless --keys-file FILE "
               "replays",
       .manual = "write the keys as they reached the game to *FILE* as a key script, with the "
                 "clock and the pause count of the run, so that "
                 "`prismatollo --host headless --keys-file` *FILE* plays the same game again."},
      {.id = Opt::CaptureDir,
       .name = "--capture-dir",
       .value = "DIR",
       .hosts = kWindowHost,
       .names = Names::Folder,
       .help = "where the capture keys write their files",
       .manual = "the folder the capture keys write their files to."},
      {.id = Opt::Scale,
       .name = "--scale",
       .value = "N",
       .hosts = kWindowHost,
       .low = 1,
       .high = kMaxScale,
       .help = "open at N times 640 x 480 ({low} to {high}), or the most that fits",
       .manual = "open the window at *N* times 640 x 480, from {low} to {high}; on a screen too "
                 "small for that, at the largest whole scale that fits, said in one line."},
      {.id = Opt::Volume,
       .name = "--volume",
       .value = "N",
       .usageValue = "0-" + whole(kMaxVolume),
       .hosts = kWindowHost,
       .low = 0,
       .high = kMaxVolume,
       .defaultValue = whole(defaults.volume),
       .help = "the speaker's level, {low} to {high} (default:~{default}; 0~is~--mute)",
       .manual = "the speaker's level from {low} to {high} (default {default}); 0 is the same "
                 "as `--mute`."},
      {.id = Opt::Printer,
       .name = "--printer",
       .value = "DEST",
       .names = Names::File,
       .writes = Writes::File,
       .defaultValue = defaults.printer,
       .help = "where LPT1 prints: a file or device, or |COMMAND (default:~{default})",
       .manual = "where the order form is printed (see `PRINTER`)."},
      {.id = Opt::PrinterTimeout,
       .name = "--printer-timeout",
       .value = "S",
       .low = 1,
       .high = kMaxPrinterTimeoutS,
       .defaultValue = whole(defaults.printerTimeoutMs / kMillisecondsPerSecond),
       .help = "seconds a printer may take nothing before the game reports 24 \"Device "
               "timeout\" (default:~{default})",
       .manual = "how many seconds a printer may take nothing before the game reports "
                 "`24 Device timeout` (a whole number from {low} to {high}, default {default})."},
      {.id = Opt::Verbose,
       .name = "--verbose",
       .hosts = kHeadlessHost,
       .help = "say how the run ended and how long it lasted",
       .manual = "say how the run ended and how long it lasted on its clock. Without it a run "
                 "that succeeds prints nothing."},
      {.id = Opt::Trace,
       .name = "--trace",
       .value = "FILE",
       .hosts = kWindowHost,
       .shown = Shown::Nowhere,  // a developer aid: key and present times for the benchmarks
       .names = Names::File,
       .writes = Writes::File},
      {.id = Opt::Help,
       .name = "--help",
       .shortName = "-h",
       .help = "print this help and exit",
       .manual = "print a summary of the options and exit."},
      {.id = Opt::Version,
       .name = "--version",
       .shortName = "-V",
       .help = "print the version and exit",
       .manual = "print the version and exit."},
  };
  // Catches a swapped, repeated or missing row before the end: without the row for Mute, for
  // example, CountUs would stand at index 2 and not match.
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].id != static_cast<Opt>(i))
      throw std::logic_error("the option rows are out of order");
  }
  // Rows missing at the end pass the loop above, since those before them are still in place; the
  // count finds them.
  if (rows.size() != static_cast<std::size_t>(Opt::Count)) {
    throw std::logic_error("an option has no row");
  }
  return rows;
}

// A blank that never breaks a line: "(default:~{default})" stays whole.
constexpr char kTie = '~';

// `text` split at blanks and line ends; a tie is a blank within a word.
std::vector<std::string> Words(std::string_view text) {
  std::vector<std::string> words;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find_first_of(" \n", at);
    const std::string_view word = text.substr(at, end == std::string_view::npos ? end : end - at);
    if (!word.empty()) {
      words.emplace_back(word);
      // Done after the split, so Wrap sees one word: "0~is~--mute)" becomes "0 is --mute)" and
      // cannot be broken. Every ~ in a help text turns into a blank, so none can be printed as
      // itself.
      std::replace(words.back().begin(), words.back().end(), kTie, ' ');
    }
    // Without this stop the last word would loop for ever: npos + 1 wraps round to 0, the start of
    // the text.
    if (end == std::string_view::npos) break;
    at = end + 1;
  }
  return words;
}

// `words` joined by blanks on lines of at most kColumns, the first of which
// has `used` columns taken already; the lines after it start with `indent`.
std::string Wrap(const std::vector<std::string>& words, std::string_view indent, std::size_t used) {
  std::string text;
  std::size_t column = used;
  // True although `used` columns are taken: the caller has already written the gap before the
  // first word, so it gets no blank of its own.
  bool lineEmpty = true;
  for (const std::string& word : words) {
    // The 1 is the blank before the word. At column 70 a word of 9 bytes ends exactly at 80 and
    // stays; one of 10 moves down. A word too long for any line is not split: it stands first on
    // its line and runs over.
    if (!lineEmpty && column + 1 + word.size() > kColumns) {
      text += '\n';
      text += indent;
      column = indent.size();
      lineEmpty = true;
    }
    if (!lineEmpty) {
      text += ' ';
      ++column;
    }
    text += word;
    column += word.size();
    lineEmpty = false;
  }
  return text;
}

// "--count-us N", "-h, --help": how --help heads an option's lines.
std::string HelpHead(const OptionRow& row) {
  std::string head;
  if (!row.shortName.empty()) head = std::string(row.shortName) + ", ";
  head += row.name;
  if (!row.value.empty()) head += " " + row.value;
  return head;
}

// Lays out one entry for each shown row, in table order, each ending with a line end.
std::string HelpOptions() {
  const std::string indent(kHelpTextColumn, ' ');
  std::string text;
  for (const OptionRow& row : OptionRows()) {
    // Hidden rows are left out of the texts only; the parser still accepts them.
    if (row.shown == Shown::Nowhere) continue;
    std::string line = "  " + HelpHead(row);
    // At least two blanks must separate head and description. "  --capture-dir DIR" is 19 bytes
    // and is padded to 26; "  --host window|headless|terminal" is 33, so its description starts on
    // the next line.
    if (line.size() + 2 > kHelpTextColumn) {
      line += "\n" + indent;
    } else {
      line.resize(kHelpTextColumn, ' ');
    }
    std::string help;
    // Said only when some host is excluded: --mute reads "window, terminal: no sound".
    if (row.hosts != kEveryHost) help = HostNames(row.hosts, ", ") + ": ";
    // Expanded before the split, so that the wrapping measures the values and not the marks.
    help += Expand(row, row.help);
    text += line + Wrap(Words(help), indent, kHelpTextColumn) + "\n";
  }
  return text;
}

}  // namespace

std::span<const OptionRow> OptionRows() {
  // Built once, on the first call, and kept until the program ends, so spans, references and
  // pointers to rows stay valid.
  static const std::vector<OptionRow> rows = BuildRows();
  return rows;
}

// The index is not checked: `opt` must be a real option, not Opt::Count.
const OptionRow& RowOf(Opt opt) {
  return OptionRows()[static_cast<std::size_t>(opt)];
}

std::string NameOf(Opt opt) {
  return std::string(RowOf(opt).name);
}

// Empty for a kind that kHostNames does not list.
std::string_view HostNameOf(HostKind kind) {
  for (const HostName& host : kHostNames) {
    if (host.kind == kind) return host.name;
  }
  return {};
}

std::string HostChoice(HostKind kind) {
  return NameOf(Opt::Host) + " " + std::string(HostNameOf(kind));
}

// The order follows kHostNames, whatever the bits; an empty set gives an empty string.
std::string HostNames(HostSet hosts, std::string_view separator) {
  std::string names;
  for (const HostName& host : kHostNames) {
    if ((hosts & HostBit(host.kind)) == 0) continue;
    if (!names.empty()) names += separator;
    names += host.name;
  }
  return names;
}

// A field the row leaves unset still replaces its mark: {default} by nothing, {low} and {high} by
// 0.
std::string Expand(const OptionRow& row, std::string_view text) {
  const std::pair<std::string_view, std::string> fields[] = {
      {"{default}", row.defaultValue},
      {"{low}", std::to_string(row.low)},
      {"{high}", std::to_string(row.high)},
  };
  std::string expanded(text);
  for (const auto& [mark, value] : fields) {
    // The search goes on behind the inserted value, so a value that contained its own mark would
    // not be replaced again without end.
    for (std::size_t at = expanded.find(mark); at != std::string::npos;
         at = expanded.find(mark, at + value.size())) {
      expanded.replace(at, mark.size(), value);
    }
  }
  return expanded;
}

std::string UsageText() {
  std::vector<std::string> groups;
  for (const OptionRow& row : OptionRows()) {
    if (row.shown == Shown::Nowhere) continue;
    std::string shown(row.name);
    const std::string& value = row.usageValue.empty() ? row.value : row.usageValue;
    if (!value.empty()) shown += " " + value;
    // Joins the last group shown, so --keys-file must come right after --keys in the table. The
    // closing bracket is taken off and put back behind the new choice.
    if (row.usage == UsageGroup::OrPrevious && !groups.empty()) {
      groups.back().pop_back();  // the "]"
      groups.back() += " | " + shown + "]";
    } else {
      groups.push_back("[" + shown + "]");
    }
  }
  // Lines after the first start under the first bracket, 19 columns in.
  const std::string indent(kUsageStart.size(), ' ');
  return std::string(kUsageStart) + Wrap(groups, indent, kUsageStart.size());
}

std::string HelpText() {
  // UsageText ends without a line end, so the first of the two ends its last line and the second
  // makes the blank line.
  return UsageText() + "\n\n" + std::string(kHelpIntroduction) + HelpOptions() +
         std::string(kHelpClosing);
}

}  // namespace prismatollo
