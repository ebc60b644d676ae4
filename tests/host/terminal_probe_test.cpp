// What the terminal's answers tell: the name xterm gives itself, whose
// sixels scroll the screen when they reach down through the bottom row.
#include "host/terminal/terminal_probe.h"

#include <gtest/gtest.h>

namespace prismatollo {
namespace {

TEST(TerminalProbe, OnlyXtermsVersionAnswerTellsOfSixelsThatScrollAtTheBottom) {
  EXPECT_EQ(SixelBottomRowOf(">|XTerm(379)"), SixelBottomRow::ScrollsUp);
  EXPECT_EQ(SixelBottomRowOf(">|XTerm(401)"), SixelBottomRow::ScrollsUp);
  for (const char* other : {">|mlterm(3.9.0)", ">|foot(1.13.1)", ">|", "", "XTerm(379)"}) {
    EXPECT_EQ(SixelBottomRowOf(other), SixelBottomRow::Drawn) << other;
  }
}

}  // namespace
}  // namespace prismatollo
