// A seeded random soak: hundreds of random key scripts typed into whole runs
// of the program. Every run must end, by running out of keys or by the
// program's own end, on a screen the program draws, and on the very screen
// that following the keys through the table of passages leads to.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "app/screen_loop.h"
#include "host/common/key_script.h"
#include "host/headless/headless_host.h"
#include "platform/pc.h"
#include "platform/time_units.h"
#include "support/output_files.h"
#include "support/run_binary.h"
#include "support/screen_reader.h"

namespace prismatollo {
namespace {

namespace fs = std::filesystem;
using test::ReadRow;

constexpr std::uint32_t kSoakSeed = 19940521;
constexpr int kSoakRuns = 400;
constexpr int kMaxScriptItems = 40;
constexpr int kMaxFlood = 70;      // more than the whole range of a level
constexpr int kMaxWaitMs = 12000;  // longer than the credits and the appeal's pause
constexpr std::size_t kOrderFormLines = 22;
constexpr std::string_view kOrderFormTitle = "                                Donation Form\r\n";
constexpr int kDeviceUnavailable = 68;

// The screens a run can be left on, as a player tells them apart.
enum class Shown { Menu, Challenge, Verdict, Help, Appeal, Report, Unknown };

const char* NameOf(Shown shown) {
  switch (shown) {
    case Shown::Menu:
      return "menu";
    case Shown::Challenge:
      return "challenge";
    case Shown::Verdict:
      return "verdict";
    case Shown::Help:
      return "help";
    case Shown::Appeal:
      return "appeal";
    case Shown::Report:
      return "fatal error report";
    case Shown::Unknown:
      break;
  }
  return "nothing the program draws";
}

bool StartsWithAny(const std::string& row, std::initializer_list<std::string_view> starts) {
  for (std::string_view start : starts) {
    if (row.starts_with(start)) return true;
  }
  return false;
}

// What the screen shows, from its mode and the text read back from it.
Shown Identify(const Display& display) {
  switch (display.mode()) {
    case ScreenMode::Vga320x200:
      if (ReadRow(display, 3, 16, 10) == "Main  Menu" &&
          ReadRow(display, 10, 10, 19) == "(1) Begin Challenge" &&
          ReadRow(display, 20, 7, 25) == "Please enter your choice:")
        return Shown::Menu;
      if (ReadRow(display, 3, 16, 10) == "H  e  l  p" && ReadRow(display, 6, 4, 8) == "Purpose:" &&
          ReadRow(display, 24, 12, 13) == "  Hit any key")
        return Shown::Help;
      return Shown::Unknown;
    case ScreenMode::Vga640x480: {
      if (ReadRow(display, 26, 2, 1) != "B" || ReadRow(display, 26, 5, 1) != "R" ||
          ReadRow(display, 26, 8, 1) != "G")
        return Shown::Unknown;
      // The verdict writes a line for each component over the picture.
      const bool red = StartsWithAny(ReadRow(display, 25, 25, 40),
                                     {"You did it!  Red", "Red was too", "Close, Red was only"});
      const bool blue =
          StartsWithAny(ReadRow(display, 26, 25, 40),
                        {"You did it!  Blue", "Blue was too", "Close, Blue was only"});
      const bool green =
          StartsWithAny(ReadRow(display, 27, 25, 40),
                        {"You did it!  Green", "Green was too", "Close, Green was only"});
      if (red && blue && green) return Shown::Verdict;
      if (!red && !blue && !green) return Shown::Challenge;
      return Shown::Unknown;
    }
    case ScreenMode::Text:
      if (ReadRow(display, 4, 4, 33) != "If you are enjoying this program,") return Shown::Unknown;
      if (ReadRow(display, 22, 1, 31) == "Hit any key to return to system") return Shown::Report;
      if (ReadRow(display, 18, 18, 3) == "< D") return Shown::Appeal;
      return Shown::Unknown;
    default:
      return Shown::Unknown;
  }
}

std::size_t CountLines(const std::string& printed) {
  std::size_t lines = 0;
  for (std::size_t at = printed.find("\r\n"); at != std::string::npos;
       at = printed.find("\r\n", at + 2))
    ++lines;
  return lines;
}

// Where the keys lead, following the passages of the screens one key at a
// time. The intro and the credits read no keys, so nothing but the fatal
// error report ever drops a key.
struct Expected {
  Shown shown = Shown::Menu;
  bool ended = false;    // the program ended by itself
  bool printed = false;  // the order form went to the printer
  bool failed = false;   // the printer failed: the report is on the screen
};

Expected Follow(const KeyScript& script, bool printerWorks) {
  Expected at;
  for (const ScriptItem& item : script) {
    if (item.kind != ScriptItem::Kind::Key || at.ended || at.failed) continue;
    const KeyString& key = item.key;
    switch (at.shown) {
      case Shown::Menu:
        if (key == "1") at.shown = Shown::Challenge;
        if (key == "2") at.shown = Shown::Help;
        if (key == "3") at.shown = Shown::Appeal;  // the credits pass by themselves
        break;
      case Shown::Challenge:
        if (key == "x" || key == "X") at.shown = Shown::Menu;
        if (key == "\r") at.shown = Shown::Verdict;
        break;
      case Shown::Verdict:
      case Shown::Help:
        at.shown = Shown::Menu;
        break;
      case Shown::Appeal:
        if ((key == "d" || key == "D") && !printerWorks) {
          at.shown = Shown::Report;
          at.failed = true;  // whatever follows, the report stays on the screen
        } else {
          at.printed = key == "d" || key == "D";
          at.ended = true;
        }
        break;
      case Shown::Report:
      case Shown::Unknown:
        break;
    }
  }
  return at;
}

// Every key the keyboard gives, in the key script language.
std::vector<std::string> AllKeys() {
  std::vector<std::string> keys = {"ENTER", "ESC",  "SPACE", "TAB",   "BACKSPACE",
                                   "UP",    "DOWN", "LEFT",  "RIGHT", "HOME",
                                   "END",   "PGUP", "PGDN",  "INS",   "DEL"};
  for (int f = 1; f <= 12; ++f) keys.push_back("F" + std::to_string(f));
  for (char c = '!'; c <= '~'; ++c) keys.emplace_back(1, c);
  return keys;
}

// A random script, typed key by key. Each key is drawn from the whole
// keyboard, but with weights that suit the screen the keys so far lead to,
// so that runs go deep: the menu's digits, the adjustments (one or a flood)
// in a challenge, "D" in the appeal; now and then a wait.
class ScriptMaker {
 public:
  explicit ScriptMaker(std::mt19937& random) : random_(random) {}

  std::string Make(bool printerWorks) {
    std::string script;
    const int items = Between(1, kMaxScriptItems);
    for (int i = 0; i < items; ++i) {
      const Expected at = Follow(ParseKeyScript(script), printerWorks);
      // Past the end a key or two more, which the program never reads.
      if ((at.ended || at.failed) && Between(0, 2) == 0) break;
      // The verdict lasts one key, so end there more often than by chance.
      if (at.shown == Shown::Verdict && Between(0, 3) == 0) break;
      script += NextItem(at.shown);
      script += ' ';
    }
    return script;
  }

 private:
  int Between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
  const std::string& AnyKey() { return all_[Between(0, static_cast<int>(all_.size()) - 1)]; }

  std::string NextItem(Shown shown) {
    static constexpr std::string_view kAdjustments[] = {"1", "2", "3", "q", "w",
                                                        "e", "Q", "W", "E"};
    const int roll = Between(0, 99);
    if (roll < 5) return "+" + std::to_string(Between(0, kMaxWaitMs));
    switch (shown) {
      case Shown::Menu:
        if (roll < 40) return "1";
        if (roll < 55) return "2";
        if (roll < 59) return "3";
        return AnyKey();
      case Shown::Challenge: {
        if (roll < 45) return std::string(kAdjustments[Between(0, 8)]);
        if (roll < 55) {
          const std::string key(kAdjustments[Between(0, 8)]);
          std::string flood = key;
          for (int n = Between(2, kMaxFlood); n > 1; --n) flood += " " + key;
          return flood;
        }
        if (roll < 60) return Between(0, 1) == 0 ? "x" : "X";
        if (roll < 70) return "ENTER";
        return AnyKey();
      }
      case Shown::Appeal:
        if (roll < 50) return Between(0, 1) == 0 ? "d" : "D";
        return AnyKey();
      default:
        return AnyKey();
    }
  }

  std::mt19937& random_;
  const std::vector<std::string> all_ = AllKeys();
};

TEST(Soak, RandomKeysAlwaysEndOnTheScreenTheirPassagesLeadTo) {
  const fs::path dir = test::MakeTestDirectory("soak");
  std::mt19937 random(kSoakSeed);
  ScriptMaker maker(random);
  int seen[static_cast<int>(Shown::Unknown) + 1] = {};
  for (int run = 0; run < kSoakRuns; ++run) {
    const std::int64_t clock =
        std::uniform_int_distribution<std::int64_t>(0, kHundredthsPerDay - 1)(random);
    // One run in four has its printer in a directory that does not exist.
    const bool printerWorks = std::uniform_int_distribution<int>(0, 3)(random) != 0;
    const std::string keys = maker.Make(printerWorks);
    const fs::path printout = printerWorks ? dir / "lpt1.txt" : dir / "no-such-dir" / "lpt1.txt";
    SCOPED_TRACE("run " + std::to_string(run) + ", clock " + std::to_string(clock) +
                 (printerWorks ? "" : ", no printer") + ", keys: " + keys);

    const KeyScript script = ParseKeyScript(keys);
    const Expected expected = Follow(script, printerWorks);
    HeadlessHost host(script, clock);
    PcSettings settings;
    settings.printer = printout.string();
    Pc pc(host, settings);
    const int status = RunProgram(pc);

    const Shown shown = Identify(pc.display());
    ++seen[static_cast<int>(shown)];
    EXPECT_EQ(NameOf(shown), std::string(NameOf(expected.shown)));
    EXPECT_EQ(status, expected.failed ? kDeviceUnavailable : 0);
    if (!expected.failed) {
      // A run either reads every key or ends by itself, and never both.
      EXPECT_EQ(host.keysRanOut(), !expected.ended);
      if (host.keysRanOut()) {
        EXPECT_EQ(host.itemsLeft(), 0u);
      }
    }
    const std::string printed = test::ReadFileBytes(printout.string());
    if (expected.printed) {
      EXPECT_TRUE(printed.starts_with(kOrderFormTitle)) << printed;
      EXPECT_EQ(CountLines(printed), kOrderFormLines);
    } else {
      EXPECT_EQ(printed, "");
    }
    fs::remove(printout);
    if (::testing::Test::HasFailure()) break;  // one broken run tells enough
  }
  fs::remove_all(dir);

  // The seed is fixed, so these only guard against a soak that stopped
  // reaching some screen.
  for (const Shown shown :
       {Shown::Menu, Shown::Challenge, Shown::Verdict, Shown::Help, Shown::Appeal, Shown::Report}) {
    EXPECT_GT(seen[static_cast<int>(shown)], 0) << NameOf(shown);
  }
  EXPECT_EQ(seen[static_cast<int>(Shown::Unknown)], 0);
}

}  // namespace
}  // namespace prismatollo
