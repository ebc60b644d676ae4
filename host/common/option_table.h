// The options of the command line as one table: each option is one row
// with its name, value, hosts, range, default and help. The parser, the
// usage text, --help and the manual page's options are all read from it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace prismatollo {

enum class HostKind { Window, Headless, Terminal };

// The options, one for each row of the table.
enum class Opt {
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
  Printer,
  PrinterTimeout,
  Verbose,
  Trace,
  Help,
  Version,
  Count
};

// The hosts an option means something to, as bits.
using HostSet = unsigned;
constexpr HostSet HostBit(HostKind kind) {
  return 1u << static_cast<unsigned>(kind);
}
constexpr HostSet kWindowHost = HostBit(HostKind::Window);
constexpr HostSet kHeadlessHost = HostBit(HostKind::Headless);
constexpr HostSet kTerminalHost = HostBit(HostKind::Terminal);
constexpr HostSet kEveryHost = kWindowHost | kHeadlessHost | kTerminalHost;

// Where an option is shown: in the usage, --help and the manual, or
// nowhere (a developer aid).
enum class Shown { Everywhere, Nowhere };

// How the usage text shows an option: in brackets of its own, or in the
// brackets of the row before it as the other choice ("[--keys SCRIPT |
// --keys-file FILE]").
enum class UsageGroup { Own, OrPrevious };

// What the value of an option names, when it names something on disk.
enum class Names { Nothing, File, Folder };

// What the run does with the file an option names: a file it writes (two
// of which may not be the same), or not one.
enum class Writes { Nothing, File };

struct OptionRow {
  Opt id{};
  std::string_view name{};       // "--count-us"
  std::string_view shortName{};  // "-h", or empty
  std::string value{};           // "N"; empty when the option takes no value
  std::string usageValue{};      // the value as the usage shows it, when not `value`
  HostSet hosts = kEveryHost;
  Shown shown = Shown::Everywhere;
  UsageGroup usage = UsageGroup::Own;
  Names names = Names::Nothing;
  Writes writes = Writes::Nothing;
  std::int64_t low = 0;  // a whole-number value's range, when high > low
  std::int64_t high = 0;
  std::string defaultValue{};  // as --help says it, or empty
  // --help's text, without the hosts (they are put before it). {default},
  // {low} and {high} stand for the fields above.
  std::string_view help{};
  // The manual page's paragraph, in the same way; *word* is set in italics
  // and `words` in bold.
  std::string_view manual{};
};

// The rows, in the order the usage, --help and the manual list them.
std::span<const OptionRow> OptionRows();
const OptionRow& RowOf(Opt opt);
// "--count-us"
std::string NameOf(Opt opt);

// "window", "headless", "terminal"
std::string_view HostNameOf(HostKind kind);
// "--host headless": the option that chooses the host `kind`.
std::string HostChoice(HostKind kind);
// The hosts of `hosts` joined by `separator`: "window, terminal".
std::string HostNames(HostSet hosts, std::string_view separator);

// `text` with {default}, {low} and {high} replaced by the row's fields.
std::string Expand(const OptionRow& row, std::string_view text);

// "Usage: prismatollo [--host window|headless|terminal] ..." wrapped to 80
// columns, without a line end after the last line.
std::string UsageText();

// The usage text, a blank line and what --help says about each option and
// about key scripts, every line at most 80 columns.
std::string HelpText();

}  // namespace prismatollo
