/*
 * Runs the closing screens on a simulated machine whose keys come from a script and whose printer
 * writes to a temporary directory or a pipe. Most tests call the credits first, then the appeal,
 * then perhaps the order form, and check the screen each one returns as next. The rest hand the
 * whole chain to RunProgram and check its exit status. Results are read from the cells of the text
 * screen, the simulated clock, the keys left over and the bytes printed.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app/screen_loop.h"
#include "host/headless/headless_host.h"
#include "platform/pc.h"
#include "platform/runtime.h"
#include "screens/presentation/credits_screen.h"
#include "screens/presentation/donation_appeal.h"
#include "screens/presentation/order_form.h"
#include "support/devices.h"
#include "support/expected_order_form.h"
#include "support/output_files.h"
#include "support/screen_reader.h"
#include "support/screen_test.h"

namespace prismatollo {
namespace {

namespace fs = std::filesystem;
using test::ExpectedOrderForm;
using test::kCountUs;
using test::kMenuMode;
using test::ReadFileBytes;
using test::ReadRow;

// The credits and the appeal on a headless host, printing where asked.
class AppealTest : public ::testing::Test {
 protected:
  // mkdtemp replaces the X's inside the string itself, so it needs a writable buffer, and the same
  // string then holds the real path.
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "prismatollo-appeal-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // One simulated machine for one run. The screens called on it share its display, clock and key
  // queue, so the order of calls matters.
  struct Rig {
    Rig(std::string_view keys, const std::string& printer)
        : host(ParseKeyScript(keys)), pc(host, PcSettings{kCountUs, printer}) {
      pc.display().SetScreenMode(kMenuMode);  // as the menu leaves it
    }
    // Turns ProgramEnd into nullopt, so a test can tell a screen that chose a successor from one
    // still waiting when the script ended. A FatalError is not caught here; the printer failure
    // test goes through RunProgram instead.
    std::optional<Screen> Run(Screen (*screen)(Pc&)) {
      try {
        return screen(pc);
      } catch (const ProgramEnd&) {
        return std::nullopt;
      }
    }
    // Members are built in the order declared, and pc is constructed from host, so host has to
    // stay first.
    HeadlessHost host;
    Pc pc;
  };

  fs::path printout() const { return dir_ / "lpt1.txt"; }

  fs::path dir_;
};

// Delay counts spent in the credits and in the appeal before a key typed ahead is acted on; times
// kCountUs they give simulated time.
constexpr int kCreditsCounts = 17000;
constexpr int kAppealCounts = 20000;

// What each cell of the appeal must show: character, foreground, background.
TextCell ExpectedCell(int row, int column) {
  // One string for each row from 3 to 16, and one character for each column from 4 to 76. Every
  // string must be 73 characters long, as the lookup below is unchecked: row 11, column 4 reads
  // kText[8][0], the T of "To obtain".
  static const std::vector<std::string> kText = {
      std::string(73, ' '),
      "If you are enjoying this program, the creators would greatly appreciate  ",
      "it if you sent a small donation of five (5) Dollars if you plan to keep  ",
      "on using the program, so that we can continue making interesting programs",
      "like this one.  If you send us money, we will send you the newest update ",
      "of this program and it won't have this annoying message.  Also, you will ",
      "get an icon to use this program through Windows.  And, as a bonus, we    ",
      "send you a list of all our current and future games and programs.        ",
      "To obtain an order form, press `D' and make sure that your printer is on.",
      "We would greatly appreciate your small donation.                         ",
      std::string(73, ' '),
      "                   Hope to hear from you soon,                           ",
      std::string(73, ' '),
      "                                         Talen and Quil                  ",
  };
  static const std::string kPrompt =
      "              < Donation form >          < Any key to exit >             ";
  // The cast to an unsigned byte matters for '\xB1', which is negative where char is signed but
  // must compare as 177.
  const auto cell = [](char c, int fg, int bg) {
    return TextCell{static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(fg),
                    static_cast<std::uint8_t>(bg)};
  };
  // Tested before the shaded block, whose range contains this one. What falls through to the next
  // test is a border one cell wide.
  if (row >= 3 && row <= 16 && column >= 4 && column <= 76) {
    return cell(kText[static_cast<std::size_t>(row - 3)][static_cast<std::size_t>(column - 4)], 14,
                1);
  }
  if (row >= 2 && row <= 17 && column >= 3 && column <= 77) return cell('\xB1', 12, 4);
  if (row == 18 && column >= 4 && column <= 76) {
    // Column 20 is index 16, the D of "Donation", shown brighter than the rest as the key to
    // press.
    return cell(kPrompt[static_cast<std::size_t>(column - 4)], column == 20 ? 15 : 7, 0);
  }
  return cell(' ', 7, 0);  // the outer pass leaves the black of the clear
}

// A failed ASSERT leaves only this helper and the calling test goes on. Stopping at the first
// wrong cell avoids up to 2000 reports for one shifted screen.
void ExpectAppealOnScreen(const Display& display) {
  ASSERT_EQ(display.mode(), ScreenMode::Text);
  ASSERT_EQ(display.columns(), 80);
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      ASSERT_EQ(display.CellAt(row, column), ExpectedCell(row, column))
          << "row " << row << ", column " << column;
    }
  }
  EXPECT_EQ(ReadRow(display, 11, 4, 73),
            "To obtain an order form, press `D' and make sure that your printer is on.");
  EXPECT_EQ(ReadRow(display, 18, 1, 80),
            "                 < Donation form >          < Any key to exit >                 ");
}

TEST_F(AppealTest, DrawsTheShadedBlockTheTextAndThePrompt) {
  Rig rig("+30000 x", printout().string());
  ASSERT_EQ(rig.Run(CreditsScreen), Screen::DonationAppeal);
  EXPECT_EQ(rig.Run(DonationAppeal), Screen::End);
  ExpectAppealOnScreen(rig.pc.display());
}

TEST_F(AppealTest, DOrdersTheFormAndEveryOtherKeyEndsWithNothingPrinted) {
  struct Case {
    const char* keys;
    Screen next;
  };
  // Keys without a wait are typed ahead, while those after +60000 come a simulated minute into the
  // script. Both must lead to the same choice.
  const Case cases[] = {
      {"d", Screen::OrderForm},     {"D", Screen::OrderForm}, {"x", Screen::End},
      {"SPACE", Screen::End},       {"ENTER", Screen::End},   {"ESC", Screen::End},
      {"UP", Screen::End},          {"LEFT", Screen::End},    {"F1", Screen::End},
      {"F12", Screen::End},         {"DEL", Screen::End},     {"+60000 D", Screen::OrderForm},
      {"+60000 PGDN", Screen::End}, {"1", Screen::End},       {"3", Screen::End},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    Rig rig(c.keys, printout().string());
    ASSERT_EQ(rig.Run(CreditsScreen), Screen::DonationAppeal);
    EXPECT_EQ(rig.Run(DonationAppeal), c.next);
    // Together these show that the key was consumed: it is neither left in the script nor waiting
    // in the buffer.
    EXPECT_EQ(rig.host.itemsLeft(), 0u);
    EXPECT_TRUE(rig.pc.keys().empty());
    // The appeal stays on the screen either way.
    ExpectAppealOnScreen(rig.pc.display());
    EXPECT_FALSE(fs::exists(printout()));
  }
}

TEST_F(AppealTest, AKeyTypedAheadDecidesAsSoonAsThePromptStands) {
  Rig rig("q", printout().string());
  ASSERT_EQ(rig.Run(CreditsScreen), Screen::DonationAppeal);
  EXPECT_EQ(rig.Run(DonationAppeal), Screen::End);
  // The key is there from the start, yet the full 17000 + 20000 counts pass, so it neither cuts
  // the delays short nor adds waiting time.
  EXPECT_EQ(rig.host.NowUs(), (kCreditsCounts + kAppealCounts) * kCountUs);
}

TEST_F(AppealTest, WithoutAKeyTheAppealWaits) {
  Rig rig("+600000", printout().string());
  ASSERT_EQ(rig.Run(CreditsScreen), Screen::DonationAppeal);
  EXPECT_EQ(rig.Run(DonationAppeal), std::nullopt);  // still polling when the script ended
  EXPECT_TRUE(rig.host.keysRanOut());
  // The script's wait is in milliseconds and the clock in microseconds. The clock stops exactly
  // where the script ends.
  EXPECT_EQ(rig.host.NowUs(), 600000 * 1000);
  ExpectAppealOnScreen(rig.pc.display());
}

TEST_F(AppealTest, OrderFormPrintsTheTwentyTwoLinesAndLeavesTheScreen) {
  for (const char* key : {"d", "D"}) {
    SCOPED_TRACE(key);
    // The printer appends, so without this the second pass would find two forms in the file.
    fs::remove(printout());
    Rig rig(key, printout().string());
    ASSERT_EQ(rig.Run(CreditsScreen), Screen::DonationAppeal);
    ASSERT_EQ(rig.Run(DonationAppeal), Screen::OrderForm);
    // Taken once the appeal stands; an equal value after OrderForm shows that printing did not
    // touch the display.
    const std::uint64_t generation = rig.pc.display().generation();
    EXPECT_EQ(rig.Run(OrderForm), Screen::End);
    // The rig is still alive here, so OrderForm itself must have delivered every line before
    // returning, not the destructor.
    EXPECT_EQ(ReadFileBytes(printout()), ExpectedOrderForm());
    EXPECT_EQ(rig.pc.display().generation(), generation);
    ExpectAppealOnScreen(rig.pc.display());
  }
}

TEST_F(AppealTest, OrderFormAppendsToAnEarlierPrintout) {
  { std::ofstream(printout(), std::ios::binary) << "yesterday's form\r\n"; }
  Rig rig("d", printout().string());
  // RunProgram follows the screens from the credits to the end by itself; 0 is the status of a run
  // without a fatal error.
  EXPECT_EQ(RunProgram(rig.pc, Screen::CreditsScreen), 0);
  EXPECT_EQ(ReadFileBytes(printout()), "yesterday's form\r\n" + ExpectedOrderForm());
}

// " in module PRISMATO at address 1F4C:0290" and blanks to the row's end.
bool IsReportTail(const std::string& text) {
  const std::string start = " in module PRISMATO at address ";
  // The length check guards the code below: the address takes nine characters, four hex digits, a
  // colon and four more.
  if (!text.starts_with(start) || text.size() < start.size() + 9) return false;
  const std::string address = text.substr(start.size(), 9);
  for (std::size_t i = 0; i < address.size(); ++i) {
    const char c = address[i];
    const bool hex = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
    // Index 4 must be the colon and the other eight upper-case hex digits, as in 1F4C:0290. The
    // value itself is not checked.
    if (i == 4 ? c != ':' : !hex) return false;
  }
  return text.find_first_not_of(' ', start.size() + 9) == std::string::npos;
}

TEST_F(AppealTest, PrinterFailuresEndWithTheFatalErrorReport) {
  const fs::path spooled = dir_ / "spooled.txt";
  struct Case {
    std::string printer;
    int status;
    const char* message;
  };
  // The status is the run-time error number: 68 when the port cannot be opened, 27 when the device
  // is full and 25 when the spooler fails.
  const Case cases[] = {
      {(dir_ / "no-such-dir" / "lpt1.txt").string(), 68, "Device unavailable"},
      {test::FullDevice(dir_.string()), 27, "Out of paper"},
      {"|exit 3", 25, "Device fault"},
      {"|false", 25, "Device fault"},
      {"|cat > '" + spooled.string() + "'; exit 3", 25, "Device fault"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.printer);
    // A machine without a full-disk device skips that case.
    if (c.status == 27 && c.printer.empty()) continue;
    // The d orders the form; the ENTER a minute later answers the error report, which waits for a
    // key before the program ends.
    Rig rig("d +60000 ENTER", c.printer);
    EXPECT_EQ(RunProgram(rig.pc, Screen::CreditsScreen), c.status);
    EXPECT_EQ(rig.host.itemsLeft(), 0u);  // the report waited for its key
    const Display& display = rig.pc.display();
    // The report starts on the row below the prompt, after a line break.
    EXPECT_EQ(ReadRow(display, 19, 1, 80), std::string(80, ' '));
    const std::string message = ReadRow(display, 20, 1, 80);
    EXPECT_TRUE(message.starts_with(c.message)) << message;
    // The row is always 80 characters, so cutting off the message leaves the module, the address
    // and the padding.
    EXPECT_TRUE(IsReportTail(message.substr(std::string(c.message).size()))) << message;
    EXPECT_EQ(ReadRow(display, 22, 1, 31), "Hit any key to return to system");
  }
  // The spooler took every line before it failed; they stay printed.
  EXPECT_EQ(ReadFileBytes(spooled), ExpectedOrderForm());
}

}  // namespace
}  // namespace prismatollo
