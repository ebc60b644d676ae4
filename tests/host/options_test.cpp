/*
 * Checks the command-line parser from the argument list to the settings, messages and exit status
 * that come back. Tests build an argument list, pass it through Parse to ParseCommandLine, and
 * judge the returned CommandLine: run tells whether a host should start, and otherwise exitStatus
 * with output or error tells what the program prints. The later tests walk the table from
 * OptionRows() and compare it with the usage and help texts, so that table, wording and parser
 * cannot drift apart. Scripts reach the parser either as an argument or through a file written to
 * a test directory.
 */
#include "host/common/options.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/output_files.h"
#include "support/run_binary.h"

namespace prismatollo {
namespace {

// Builds the argc and argv pair a real main would get, with the program name in slot 0. The list
// is taken by value so that the name can be put in front. The pointers are gathered after that
// insertion, because inserting can move the strings and leave earlier pointers dangling. No null
// pointer ends the array, so the parser has to stop at argc.
CommandLine Parse(std::vector<std::string> args) {
  args.insert(args.begin(), "prismatollo");
  std::vector<const char*> argv;
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  return ParseCommandLine(static_cast<int>(argv.size()), argv.data());
}

TEST(Options, NoArgumentsRunTheWindowHostWithTheDefaults) {
  const CommandLine line = Parse({});
  ASSERT_TRUE(line.run);
  EXPECT_EQ(line.options.host, HostKind::Window);
  EXPECT_FALSE(line.options.fullscreen);
  EXPECT_FALSE(line.options.mute);
  EXPECT_EQ(line.options.countUs, 250);
  // Zero is also what 00:00:00.00 parses to, so the number alone does not tell a missing clock
  // from midnight.
  EXPECT_EQ(line.options.clockHundredths, 0);
  EXPECT_TRUE(line.options.keys.empty());
  EXPECT_EQ(line.options.screenshot, "");
  EXPECT_EQ(line.options.wav, "");
  EXPECT_EQ(line.options.printer, "prismatollo-printer.txt");
  EXPECT_EQ(line.options.trace, "");
  EXPECT_EQ(line.options.gif, "");
  EXPECT_EQ(line.options.record, "");
  EXPECT_EQ(line.options.captureDir, "");
  // Zero lies outside the 1 to 8 that --scale accepts, so it can stand for a scale that was not
  // given.
  EXPECT_EQ(line.options.scale, 0);
  EXPECT_EQ(line.options.volume, 100);
  EXPECT_FALSE(line.options.verbose);
}

TEST(Options, EveryOptionReachesItsSetting) {
  const CommandLine line =
      Parse({"--host", "headless", "--count-us", "40", "--clock", "12:34:56.78", "--keys",
             "1 +500 shot:a.png", "--screenshot", "end.png", "--wav", "run.wav", "--printer",
             "|lp -d office", "--gif", "run.gif", "--verbose"});
  // A refused command line stops the test here and prints the parser's own message, since the
  // settings below would mean nothing.
  ASSERT_TRUE(line.run) << line.error;
  EXPECT_EQ(line.options.host, HostKind::Headless);
  EXPECT_EQ(line.options.countUs, 40);
  // Hours, minutes, seconds and hundredths fold into one count: 12:34:56.78 is 754 minutes, then
  // 45296 seconds, then 4529678 hundredths.
  EXPECT_EQ(line.options.clockHundredths, ((12 * 60 + 34) * 60 + 56) * 100 + 78);
  // The script's three words give three entries. The assertion has to stop the test on a wrong
  // count, because the next line indexes entry 2.
  ASSERT_EQ(line.options.keys.size(), 3u);
  EXPECT_EQ(line.options.keys[2].file, "a.png");
  EXPECT_EQ(line.options.screenshot, "end.png");
  EXPECT_EQ(line.options.wav, "run.wav");
  // The bar, the spaces and the dash inside the value must arrive untouched as one setting.
  EXPECT_EQ(line.options.printer, "|lp -d office");
  EXPECT_EQ(line.options.gif, "run.gif");
  EXPECT_TRUE(line.options.verbose);

  // The window's options, which mean nothing headless.
  const CommandLine window =
      Parse({"--host",       "window",   "--fullscreen",  "--mute", "--trace",    "t.txt",
             "--record",     "keys.txt", "--capture-dir", "shots",  "--scale",    "3",
             "--volume",     "40",       "--gif",         "w.gif",  "--count-us", "40",
             "--screenshot", "end.png"});
  ASSERT_TRUE(window.run) << window.error;
  EXPECT_EQ(window.options.host, HostKind::Window);
  EXPECT_TRUE(window.options.fullscreen);
  EXPECT_TRUE(window.options.mute);
  EXPECT_EQ(window.options.trace, "t.txt");
  EXPECT_EQ(window.options.record, "keys.txt");
  EXPECT_EQ(window.options.captureDir, "shots");
  EXPECT_EQ(window.options.scale, 3);
  EXPECT_EQ(window.options.volume, 40);
  EXPECT_EQ(window.options.gif, "w.gif");
  // --count-us, --screenshot and --gif appear in both command lines, because the window and
  // headless hosts both take them.
  EXPECT_EQ(window.options.countUs, 40);
  EXPECT_EQ(window.options.screenshot, "end.png");
}

// Covers the accepted side of both ranges. The values just outside, 0 and 9 for the scale and -1
// and 101 for the volume, are in the list of bad options further down.
TEST(Options, ScaleAndVolumeTakeTheirWholeRange) {
  for (int scale = 1; scale <= 8; ++scale) {
    const CommandLine line = Parse({"--scale", std::to_string(scale)});
    ASSERT_TRUE(line.run) << line.error;
    EXPECT_EQ(line.options.scale, scale);
  }
  // Volume 0 is a valid setting and must not be taken for a missing value.
  for (int volume : {0, 1, 50, 99, 100}) {
    const CommandLine line = Parse({"--volume", std::to_string(volume)});
    ASSERT_TRUE(line.run) << line.error;
    EXPECT_EQ(line.options.volume, volume);
  }
}

TEST(Options, ShortHelpAndVersionAreTheLongOnes) {
  EXPECT_EQ(Parse({"-h"}).output, Parse({"--help"}).output);
  EXPECT_EQ(Parse({"-V"}).output, Parse({"--version"}).output);
  EXPECT_FALSE(Parse({"-h"}).run);
  EXPECT_EQ(Parse({"-V"}).exitStatus, 0);
  // A version request is honoured even after a complete --host option, and its text does not
  // depend on the host.
  EXPECT_EQ(Parse({"--host", "headless", "-V"}).output, "prismatollo 1.0.0\n");
}

// Compares the whole error text, so the wording, the list of hosts in it and the usage text after
// it are all fixed.
TEST(Options, AnOptionThatMeansNothingToTheChosenHostIsTheSameError) {
  // The expected line leaves out the program name in front and the usage behind, which the loop
  // adds.
  struct Case {
    std::vector<std::string> args;
    std::string line;
  };
  // Rows without --host rely on the window being the default. The row with --volume 0 uses a value
  // that is in range, so the refusal must come from the option being present and not from what it
  // is set to.
  const std::vector<Case> cases = {
      {{"--host", "headless", "--fullscreen"}, "--fullscreen works only with --host window"},
      {{"--host", "headless", "--mute"}, "--mute works only with --host window or terminal"},
      {{"--host", "headless", "--record", "k.txt"}, "--record works only with --host window"},
      {{"--host", "headless", "--capture-dir", "d"}, "--capture-dir works only with --host window"},
      {{"--host", "headless", "--scale", "2"}, "--scale works only with --host window"},
      {{"--host", "headless", "--volume", "0"}, "--volume works only with --host window"},
      {{"--host", "headless", "--trace", "t"}, "--trace works only with --host window"},
      {{"--keys", "1"}, "--keys works only with --host headless"},
      {{"--host", "window", "--keys-file", "k"}, "--keys-file works only with --host headless"},
      {{"--wav", "w.wav"}, "--wav works only with --host headless"},
      {{"--clock", "12:00:00.00"}, "--clock works only with --host headless"},
      {{"--verbose"}, "--verbose works only with --host headless"},
      {{"--host", "terminal", "--fullscreen"}, "--fullscreen works only with --host window"},
      {{"--host", "terminal", "--volume", "3"}, "--volume works only with --host window"},
      {{"--host", "terminal", "--gif", "t.gif"}, "--gif works only with --host window or headless"},
      {{"--host", "terminal", "--keys", "1"}, "--keys works only with --host headless"},
      {{"--host", "terminal", "--wav", "t.wav"}, "--wav works only with --host headless"},
  };
  for (const Case& c : cases) {
    // Names the failing row, since the checks in the loop look the same for each one.
    SCOPED_TRACE(c.line);
    const CommandLine line = Parse(c.args);
    EXPECT_FALSE(line.run);
    EXPECT_EQ(line.exitStatus, 2);
    EXPECT_EQ(line.error, "prismatollo: " + c.line + "\n" + UsageText() + "\n");
  }
}

// A script may carry clock: and count-us: settings of its own. They replace the defaults, and an
// explicit option replaces them in turn.
TEST(Options, AScriptSetsTheClockAndThePauseCountUnlessTheCommandLineDoes) {
  // The comment line and the two settings are not key entries, so only +5 and 1 remain to be
  // counted.
  const std::string keys = "# a recording\nclock:07:08:09.10 count-us:33\n+5 1\n";
  const CommandLine fromScript = Parse({"--host", "headless", "--keys", keys});
  ASSERT_TRUE(fromScript.run) << fromScript.error;
  // 07:08:09.10 is 428 minutes, then 25689 seconds, then 2568910 hundredths.
  EXPECT_EQ(fromScript.options.clockHundredths, ((7 * 60 + 8) * 60 + 9) * 100 + 10);
  EXPECT_EQ(fromScript.options.countUs, 33);
  EXPECT_EQ(fromScript.options.keys.size(), 2u);

  const CommandLine given =
      Parse({"--host", "headless", "--keys", keys, "--clock", "00:00:01.00", "--count-us", "250"});
  ASSERT_TRUE(given.run) << given.error;
  EXPECT_EQ(given.options.clockHundredths, 100);
  // 250 is also the default, yet it must beat the script's 33. The parser therefore has to know
  // that the option was given; comparing the value with the default would let the script win.
  EXPECT_EQ(given.options.countUs, 250);
}

// With the equals sign, name and value share one argument, so a value that begins with a dash
// cannot be mistaken for an option.
TEST(Options, EqualsSignFormsWorkAndLetAScriptStartWithADash) {
  const CommandLine line = Parse({"--host=headless", "--keys=- 1", "--count-us=1"});
  ASSERT_TRUE(line.run) << line.error;
  // The dash and the 1 are two entries, and the count is asserted before entry 0 is read.
  ASSERT_EQ(line.options.keys.size(), 2u);
  EXPECT_EQ(line.options.keys[0].key, KeyString::Character('-'));
  EXPECT_EQ(line.options.countUs, 1);
}

TEST(Options, HelpAndVersionPrintAndExitWithoutRunning) {
  const CommandLine help = Parse({"--help"});
  EXPECT_FALSE(help.run);
  EXPECT_EQ(help.exitStatus, 0);
  // The help opens with the very text UsageText() returns, so the two cannot disagree about the
  // syntax.
  EXPECT_TRUE(help.output.starts_with(UsageText() + "\n")) << help.output;
  EXPECT_NE(help.output.find("--keys-file FILE"), std::string::npos);
  EXPECT_EQ(help.output.find("--trace"), std::string::npos);  // a developer aid
  EXPECT_EQ(help.error, "");

  const CommandLine version = Parse({"--version"});
  EXPECT_FALSE(version.run);
  EXPECT_EQ(version.exitStatus, 0);
  EXPECT_EQ(version.output, "prismatollo 1.0.0\n");
}

TEST(Options, UsageLineShowsTheContract) {
  const std::string usage = UsageText();
  // Each part is searched for as one piece, so a line break inside a bracketed group would fail
  // the test. Wrapping has to happen between groups.
  for (const char* part :
       {"[--host window|headless|terminal]", "[--fullscreen]", "[--count-us N]",
        "[--clock HH:MM:SS.hh]", "[--keys SCRIPT | --keys-file FILE]", "[--screenshot FILE]",
        "[--help]", "[--version]", "[--wav FILE]", "[--mute]", "[--printer DEST]"}) {
    EXPECT_NE(usage.find(part), std::string::npos) << part;
  }
  EXPECT_TRUE(usage.starts_with("Usage: prismatollo "));
}

// One command line that must be refused. The text in named is looked for in the first line of the
// error only.
struct BadArguments {
  std::vector<std::string> args;
  std::string named;  // the text the message must contain
};

TEST(Options, BadOptionsAreNamedFollowedByTheUsageLineAndExitStatus2) {
  // Numbers must be plain digits in range: signs, fractions, exponents, trailing letters and a
  // value of twenty nines, too large for 64 bits, are refused. Host names are case-sensitive, and
  // clock fields need two digits each. Giving an option twice is an error, as is setting count-us:
  // twice in a script, where the second word is the one blamed. Faults inside a script are
  // reported with the offending word in quotes.
  const std::vector<BadArguments> cases = {
      {{"--bogus"}, "--bogus"},
      {{"-x"}, "-x"},
      {{"stray"}, "stray"},
      {{"--host"}, "--host"},
      {{"--host", "tty"}, "tty"},
      {{"--host", "Headless"}, "Headless"},
      {{"--count-us", "0"}, "--count-us"},
      {{"--count-us", "-3"}, "--count-us"},
      {{"--count-us", "2.5"}, "--count-us"},
      {{"--count-us", "1e3"}, "--count-us"},
      {{"--count-us", "+5"}, "--count-us"},
      {{"--count-us", "abc"}, "--count-us"},
      {{"--count-us", "99999999999999999999"}, "--count-us"},
      {{"--count-us"}, "--count-us"},
      {{"--clock", "24:00:00.00"}, "--clock"},
      {{"--clock", "12:60:00.00"}, "--clock"},
      {{"--clock", "12:00:60.00"}, "--clock"},
      {{"--clock", "1:00:00.00"}, "--clock"},
      {{"--clock", "12:00:00"}, "--clock"},
      {{"--clock", "12:00:00.5"}, "--clock"},
      {{"--clock", "12.00.00.00"}, "--clock"},
      {{"--clock", "ab:cd:ef.gh"}, "--clock"},
      {{"--keys", "1"}, "--keys"},
      {{"--host", "window", "--keys", "1"}, "--keys"},
      {{"--keys-file", "k.txt"}, "--keys-file"},
      {{"--wav", "run.wav"}, "--wav"},
      {{"--host", "headless", "--keys", "1", "--keys-file", "k.txt"}, "--keys"},
      {{"--host", "headless", "--keys", "1 FOO 2"}, "\"FOO\""},
      {{"--host", "headless", "--keys", "shot:"}, "\"shot:\""},
      {{"--host", "headless", "--keys", "+1s"}, "\"+1s\""},
      {{"--host", "headless", "--host", "window"}, "--host"},
      {{"--screenshot"}, "--screenshot"},
      {{"--fullscreen=perhaps"}, "--fullscreen"},
      {{"--scale", "0"}, "--scale"},
      {{"--scale", "9"}, "--scale"},
      {{"--scale", "2.5"}, "--scale"},
      {{"--scale", "+2"}, "--scale"},
      {{"--scale", "02x"}, "--scale"},
      {{"--scale"}, "--scale"},
      {{"--volume", "101"}, "--volume"},
      {{"--volume", "-1"}, "--volume"},
      {{"--volume", "loud"}, "--volume"},
      {{"--volume", "1000"}, "--volume"},
      {{"--verbose=perhaps"}, "--verbose"},
      {{"-v"}, "-v"},
      {{"--host", "headless", "--keys", "clock:25:00:00.00"}, "\"clock:25:00:00.00\""},
      {{"--host", "headless", "--keys", "count-us:0"}, "\"count-us:0\""},
      {{"--host", "headless", "--keys", "count-us:1 count-us:2"}, "\"count-us:2\""},
  };
  for (const BadArguments& c : cases) {
    // The arguments are joined only to label the failing case.
    std::string joined;
    for (const std::string& arg : c.args) joined += arg + " ";
    SCOPED_TRACE(joined);
    const CommandLine line = Parse(c.args);
    EXPECT_FALSE(line.run);
    EXPECT_EQ(line.exitStatus, 2);
    EXPECT_EQ(line.output, "");
    EXPECT_TRUE(line.error.starts_with("prismatollo: ")) << line.error;
    // Cuts the message off before its first newline. The usage text behind it names many options
    // itself, so a search through the whole error could succeed without the message naming
    // anything.
    const std::string first = line.error.substr(0, line.error.find('\n'));
    EXPECT_NE(first.find(c.named), std::string::npos) << line.error;
    // What follows the first line must be exactly a newline, the usage and a final newline. An
    // error without any newline fails here too, because first would then be the whole text and
    // nothing would remain.
    EXPECT_EQ(line.error.substr(first.size()), "\n" + UsageText() + "\n");
  }
}

// A script in a file may be spread over lines, and line ends separate words just as spaces do.
TEST(Options, AKeysFileHoldsTheSameLanguage) {
  const std::filesystem::path dir = test::MakeTestDirectory("options");
  const auto path = dir / "keys.txt";
  {
    // The stream lives in its own block so that it is closed, and its text written out, before the
    // parser opens the file.
    std::ofstream file(path);
    file << "1 +500\nshot:challenge.png\n\nENTER\n";
  }
  const CommandLine line = Parse({"--host", "headless", "--keys-file", path.string()});
  ASSERT_TRUE(line.run) << line.error;
  // 1, +500, shot: and ENTER make four entries; the blank line adds none.
  EXPECT_EQ(line.options.keys.size(), 4u);

  {
    // Opening the same path for output empties it first, so the faulty script replaces the good
    // one.
    std::ofstream file(path);
    file << "1 WHAT\n";
  }
  const CommandLine bad = Parse({"--host", "headless", "--keys-file", path.string()});
  EXPECT_EQ(bad.exitStatus, 2);
  EXPECT_NE(bad.error.find("\"WHAT\""), std::string::npos) << bad.error;
  // A fault in a file must name the file as well as the word, so that the user knows where to
  // look.
  EXPECT_NE(bad.error.find(path.string()), std::string::npos) << bad.error;
  std::filesystem::remove_all(dir);
}

// Here the command line itself is well formed, so the error is a single line without the usage
// text.
TEST(Options, AnUnreadableKeysFileIsOneLineAndExitStatus2) {
  // Tries a path that does not exist and one that exists but is a directory, which cannot be read
  // as a script.
  for (const std::string& path :
       {std::string("/nonexistent/keys.txt"), std::filesystem::temp_directory_path().string()}) {
    const CommandLine line = Parse({"--host", "headless", "--keys-file", path});
    EXPECT_FALSE(line.run);
    EXPECT_EQ(line.exitStatus, 2);
    EXPECT_NE(line.error.find(path), std::string::npos) << line.error;
    // The first newline must be the last character, which means exactly one line. An empty error
    // would make both sides npos and pass, but the check for the path above catches that.
    EXPECT_EQ(line.error.find('\n'), line.error.size() - 1) << line.error;
  }
}

// Calls ParseClock directly with one unit of each field, then with both ends of the day. The last
// value is one less than the 8640000 hundredths in 24 hours.
TEST(Options, TheClockAcceptsEveryTimeOfDay) {
  struct Case {
    std::string text;
    std::int64_t hundredths;
  };
  for (const Case& c : std::vector<Case>{{"00:00:00.00", 0},
                                         {"00:00:00.01", 1},
                                         {"00:00:01.00", 100},
                                         {"00:01:00.00", 6000},
                                         {"01:00:00.00", 360000},
                                         {"23:59:59.99", 8639999}}) {
    // Starts at a value no time of day gives, so a parser that returned true without storing its
    // result would be caught even for midnight.
    std::int64_t hundredths = -1;
    EXPECT_TRUE(ParseClock(c.text, hundredths)) << c.text;
    EXPECT_EQ(hundredths, c.hundredths) << c.text;
  }
}

TEST(OptionTable, TheUsageAndTheHelpFitEightyColumns) {
  const std::string help = Parse({"--help"}).output;
  for (const std::string& line : test::Lines(help)) EXPECT_LE(line.size(), 80u) << line;
  // The usage must really be wrapped; otherwise the width check on the help would have little to
  // prove.
  EXPECT_GT(test::Lines(UsageText()).size(), 1u);
}

// Each row is checked in both directions: a shown row must be found in both texts, and a hidden
// one must be found in neither.
TEST(OptionTable, EveryShownRowIsInTheUsageAndTheHelpAndTheHiddenOneInNeither) {
  const std::string help = Parse({"--help"}).output;
  const std::string usage = UsageText();
  for (const OptionRow& row : OptionRows()) {
    SCOPED_TRACE(std::string(row.name));
    // The text looked for is the name, followed by a space and its value word if it takes one, as
    // in --wav FILE.
    const std::string head = std::string(row.name) + (row.value.empty() ? "" : " " + row.value);
    const bool shown = row.shown == Shown::Everywhere;
    EXPECT_EQ(help.find(head) != std::string::npos, shown) << help;
    // A row either opens a bracket or follows a bar inside one, as --keys-file does when it shares
    // a bracket with --keys. Both spellings count as present.
    EXPECT_EQ(usage.find("[" + std::string(row.name)) != std::string::npos ||
                  usage.find("| " + std::string(row.name)) != std::string::npos,
              shown)
        << usage;
  }
}

// Every option named in the help's words is a row of the table: renaming
// an option leaves no stale name behind.
TEST(OptionTable, EveryOptionTheHelpNamesIsARow) {
  const std::string help = Parse({"--help"}).output;
  // The next search starts two characters on, past the dashes just found, so the loop moves
  // forward even when no name follows them.
  for (std::size_t at = help.find("--"); at != std::string::npos; at = help.find("--", at + 2)) {
    std::size_t end = at + 2;
    // A name runs over letters and dashes and ends at anything else, such as a space or a comma.
    // The cast is needed because isalpha is undefined for negative char values.
    while (end < help.size() &&
           (std::isalpha(static_cast<unsigned char>(help[end])) != 0 || help[end] == '-')) {
      ++end;
    }
    const std::string name = help.substr(at, end - at);
    bool found = false;
    for (const OptionRow& row : OptionRows()) found = found || row.name == name;
    EXPECT_TRUE(found) << name;
  }
}

// The default the help states is the one a run without the option takes.
TEST(OptionTable, EveryStatedDefaultIsWhatARunWithoutTheOptionGets) {
  // Flattens the settings compared here into one string. A single comparison then also notices
  // when giving one option disturbs the setting of another.
  const auto settled = [](const Options& o) {
    return std::to_string(static_cast<int>(o.host)) + " " + std::to_string(o.countUs) + " " +
           std::to_string(o.clockHundredths) + " " + std::to_string(o.scale) + " " +
           std::to_string(o.volume) + " " + o.printer + " " + std::to_string(o.printerTimeoutMs);
  };
  // Counts the rows that were really tested, so that a table with its defaults emptied cannot pass
  // by skipping everything.
  int stated = 0;
  for (const OptionRow& row : OptionRows()) {
    if (row.defaultValue.empty()) continue;
    SCOPED_TRACE(std::string(row.name));
    ++stated;
    std::vector<std::string> host;
    // Picks the first host that accepts the option, since any other would refuse it; once host is
    // filled, later kinds are passed over. The --host row itself gets no host, because giving
    // --host twice is an error.
    for (HostKind kind : {HostKind::Window, HostKind::Headless, HostKind::Terminal}) {
      if (host.empty() && (row.hosts & HostBit(kind)) != 0 && row.id != Opt::Host) {
        host = {"--host", std::string(HostNameOf(kind))};
      }
    }
    std::vector<std::string> given = host;
    // The equals sign form keeps name and default in one argument. Both command lines name the
    // same host, so the option is their only difference.
    given.push_back(std::string(row.name) + "=" + row.defaultValue);
    const CommandLine without = Parse(host);
    const CommandLine with = Parse(given);
    ASSERT_TRUE(with.run) << with.error;
    EXPECT_EQ(settled(with.options), settled(without.options));
    EXPECT_NE(Parse({"--help"}).output.find(row.defaultValue), std::string::npos);
  }
  // A new row with a stated default changes this number, and its setting must be added to settled
  // or the comparison will not see it.
  EXPECT_EQ(stated, 6);
}

}  // namespace
}  // namespace prismatollo
