// The text a host hands on to a reader: each row as a player reads it, in
// every mode, with text that drawing has covered left out.
#include "host/common/screen_text.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/display.h"

namespace prismatollo {
namespace {

// Splits at each newline. The newline that ends the last row adds no extra entry, so "a\n\n" gives
// two rows, "a" and an empty one, and a screen of 25 ended rows gives exactly 25.
std::vector<std::string> Rows(const std::string& text) {
  std::vector<std::string> rows;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) rows.push_back(line);
  return rows;
}

struct ScreenTextCase {
  // Becomes the last part of the test's name, so it must be unique in the suite and hold no spaces
  // or punctuation.
  const char* name;
  // Runs on a fresh Display, so a case that sets no mode gets the one a Display starts in.
  std::function<void(Display&)> draw;
  int rows;
  // Rows that hold text, 1-based, as they read; every other row is empty.
  std::vector<std::pair<int, std::string>> text;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// type. It makes a failure show the case's name.
void PrintTo(const ScreenTextCase& c, std::ostream* out) {
  *out << c.name;
}

class ScreenTextTest : public testing::TestWithParam<ScreenTextCase> {};

TEST_P(ScreenTextTest, ReadsEachRowAsAPlayerDoes) {
  const ScreenTextCase& c = GetParam();
  Display display;
  c.draw(display);
  const std::string text = ScreenText(display);
  // Must stop the test here, because back() on an empty string is undefined.
  ASSERT_FALSE(text.empty());
  // Rows cannot see a missing final newline after a row with text, so it is checked on its own.
  EXPECT_EQ(text.back(), '\n');
  const std::vector<std::string> rows = Rows(text);
  ASSERT_EQ(static_cast<int>(rows.size()), c.rows);
  // Starts with every row blank and fills in the listed ones. Row 30 goes to index 29, so a listed
  // row must lie between 1 and c.rows.
  std::vector<std::string> expected(static_cast<std::size_t>(c.rows));
  for (const auto& [row, line] : c.text) expected[static_cast<std::size_t>(row - 1)] = line;
  EXPECT_EQ(rows, expected);
}

INSTANTIATE_TEST_SUITE_P(Modes, ScreenTextTest,
                         testing::Values(ScreenTextCase{"TextModeCells",
                                                        [](Display& d) {
                                                          // Row first, then column: column 5 gives the four
                                                          // leading spaces expected. Nothing is expected after
                                                          // the text, so trailing blanks are not part of a
                                                          // row.
                                                          d.LocateCursor(3, 5);
                                                          d.PrintText("Credits", TextEnd::NewLine);
                                                          // The space ends the hex escape, which would
                                                          // otherwise take in any hex digits that follow. The
                                                          // byte must come back unchanged.
                                                          d.PrintText("\xB1 shade",
                                                                      TextEnd::SameLine);
                                                        },
                                                        25,
                                                        {{3, "    Credits"}, {4, "\xB1 shade"}}},
                                         ScreenTextCase{"Mode12ColoursDoNotCount",
                                                        [](Display& d) {
                                                          d.SetScreenMode(ScreenMode::Vga640x480);
                                                          d.SetColour(3);
                                                          // Column 79 of 80 on the last row, so the second
                                                          // letter lands in the very last cell of the screen.
                                                          // SameLine keeps the cursor there between the two
                                                          // prints, while the colour changes from 3 to 9.
                                                          d.LocateCursor(30, 79);
                                                          d.PrintText("B", TextEnd::SameLine);
                                                          d.SetColour(9);
                                                          d.PrintText("R", TextEnd::SameLine);
                                                        },
                                                        30,
                                                        {{30, std::string(78, ' ') + "BR"}}},
                                         ScreenTextCase{"Mode13TextADrawingCoversIsGone",
                                                        [](Display& d) {
                                                          d.SetScreenMode(ScreenMode::Vga320x200);
                                                          d.SetColour(15);
                                                          d.LocateCursor(2, 1);
                                                          // The covered "p" reads as a space, which together
                                                          // with the space already after "Help" makes the two
                                                          // in "Hel  me".
                                                          d.PrintText("Help me", TextEnd::NewLine);
                                                          // Over the cell of the "p" (column 4: x
                                                          // 24-31, row 2: y 8-15).
                                                          d.FillBox({24, 8}, {31, 15}, 4);
                                                        },
                                                        25,
                                                        {{2, "Hel  me"}}},
                                         ScreenTextCase{"EmptyScreenAfterAClear",
                                                        [](Display& d) {
                                                          d.SetScreenMode(ScreenMode::Mono640x200);
                                                          d.PrintText("gone", TextEnd::NewLine);
                                                          // The clear must drop the text as well as the
                                                          // pixels: all 25 rows are still returned, each
                                                          // empty.
                                                          d.ClearScreen();
                                                        },
                                                        25,
                                                        {}}),
                         [](const testing::TestParamInfo<ScreenTextCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace prismatollo
