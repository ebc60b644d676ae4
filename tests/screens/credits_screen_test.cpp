/*
 * Runs the credits on a headless host and checks the finished text screen, the time it stands and
 * what happens to keys typed meanwhile. Each test builds its own Rig, which starts in the menu's
 * graphics mode so that the change to text mode is part of what is tested. The first test composes
 * all 25 rows as 80-character strings and compares them, with their colours and the final cursor,
 * cell by cell. The second reads the simulated clock, then empties the key buffer.
 */
#include "screens/presentation/credits_screen.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/headless/headless_host.h"
#include "platform/pc.h"
#include "support/screen_reader.h"
#include "support/screen_test.h"

namespace prismatollo {
namespace {

using test::kCountUs;
using test::kMenuMode;
using test::ReadRow;

// The credits on a headless host, coming from the menu's mode 13.
struct Rig {
  explicit Rig(std::string_view keys = "")
      : host(ParseKeyScript(keys)), pc(host, PcSettings{kCountUs, "/nonexistent/never-printed"}) {
    pc.display().SetScreenMode(kMenuMode);
  }
  // The host must be declared before pc: members are built in this order, and pc is constructed
  // from the host.
  HeadlessHost host;
  Pc pc;
};

// Returns exactly 80 characters, the width ReadRow is asked for, padding with blanks or cutting
// the end. An indent of 30 puts the text in column 31.
std::string Padded(const std::string& text, int indent = 0) {
  std::string row(static_cast<std::size_t>(indent), ' ');
  row += text;
  row.resize(80, ' ');
  return row;
}

TEST(CreditsScreen, TenCreditsOnAlternateRowsOfAnEightyColumnTextScreen) {
  Rig rig;
  EXPECT_EQ(CreditsScreen(rig.pc), Screen::DonationAppeal);

  const Display& display = rig.pc.display();
  ASSERT_EQ(display.mode(), ScreenMode::Text);
  ASSERT_EQ(display.columns(), 80);
  ASSERT_EQ(display.rows(), 25);

  const std::string names = ": Quil Vorlake and Talen Ostervand";
  std::vector<std::string> expected(25, Padded(""));
  expected[0] = Padded("Credits", 30);
  expected[1] = Padded("-------", 30);
  const char* const labels[] = {
      "Designed By", "Programed By", "Creative Consultants", "Wardrobe Designed By",
      "Credits By",  "Graphics By",  "Colours By",           "Makeup By",
      "Music By",    "Sound By"};
  // Ten credits on every second row, 4 to 22. Rows count from 1 and the vector from 0, hence the
  // row - 1.
  int row = 4;
  for (const std::string label : labels) {
    // Colons in column 21, names from column 23.
    expected[static_cast<std::size_t>(row - 1)] =
        Padded(label + names, 20 - static_cast<int>(label.size()));
    row += 2;
  }
  for (int r = 1; r <= 25; ++r) {
    EXPECT_EQ(ReadRow(display, r, 1, 80), expected[static_cast<std::size_t>(r - 1)]) << "row " << r;
    for (int column = 1; column <= 80; ++column) {
      const TextCell cell = display.CellAt(r, column);
      ASSERT_EQ(cell.foreground, 7) << r << ", " << column;
      ASSERT_EQ(cell.background, 0) << r << ", " << column;
    }
  }
  // The last credit has no line end: the cursor stays on row 22.
  EXPECT_EQ(display.cursorRow(), 22);
  // The 34 characters from the colon on start in column 21, so the cursor ends in 21 + 34 = 55.
  EXPECT_EQ(display.cursorColumn(), 55);
}

TEST(CreditsScreen, StandsForSeventeenThousandCountsAndTakesNoKey) {
  Rig rig("x +100 UP");
  EXPECT_EQ(CreditsScreen(rig.pc), Screen::DonationAppeal);
  EXPECT_EQ(rig.host.NowUs(), 17000 * kCountUs);
  // Both keys arrived while the credits stood; both still wait.
  ASSERT_EQ(rig.pc.keys().size(), 2);
  // Keys come out oldest first, so "x" precedes the UP that arrived later.
  EXPECT_EQ(rig.pc.keys().Pop(), "x");
  EXPECT_EQ(rig.pc.keys().Pop(), KeyString::Extended(scan::kUp));
}

}  // namespace
}  // namespace prismatollo
