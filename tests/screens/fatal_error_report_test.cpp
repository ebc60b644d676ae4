// The fatal error report as a player reads it, and how it waits for a key.
#include <gtest/gtest.h>

#include <string>

#include "platform/pc.h"
#include "platform/runtime.h"
#include "support/screen_reader.h"
#include "support/screen_test.h"

namespace prismatollo {
namespace {

using test::ReadRow;
using test::ScreenRig;

constexpr std::int64_t kMicroseconds = 1'000'000;

TEST(FatalErrorReport, ReadsAsTheRunTimeWritesItAndWrapsIn40Columns) {
  // "a" and "b" are typed ahead and must be dropped; only "c" answers.
  ScreenRig rig("a b +2000 c");
  Display& display = rig.display();
  display.SetScreenMode(ScreenMode::Vga320x200);
  display.LocateCursor(21, 1);
  rig.pc().ReportFatalError(FatalError(ErrorCode::IllegalFunctionCall));

  // The message fills row 22 to its last column, the address wraps to row
  // 23, and the closing line end on row 25 scrolls everything up one row.
  EXPECT_EQ(ReadRow(display, 21, 1, 40), "Illegal function call in module PRISMATO");
  EXPECT_EQ(ReadRow(display, 22, 1, 40), " at address 1F4C:0150" + std::string(19, ' '));
  EXPECT_EQ(ReadRow(display, 23, 1, 40), std::string(40, ' '));
  EXPECT_EQ(ReadRow(display, 24, 1, 40), "Hit any key to return to system" + std::string(9, ' '));
  EXPECT_EQ(ReadRow(display, 25, 1, 40), std::string(40, ' '));
  EXPECT_EQ(display.cursorRow(), 25);
  EXPECT_EQ(display.cursorColumn(), 1);

  // The wait ended on "c" at two seconds, not on a key typed before it.
  EXPECT_EQ(rig.host().NowUs(), 2 * kMicroseconds);
  EXPECT_EQ(rig.host().itemsLeft(), 0u);
}

TEST(FatalErrorReport, EachErrorNamesItselfOnOneLineInMode12) {
  struct Case {
    ErrorCode code;
    const char* line;
  };
  const Case cases[] = {
      {ErrorCode::IllegalFunctionCall,
       "Illegal function call in module PRISMATO at address 1F4C:0150"},
      {ErrorCode::DeviceTimeout, "Device timeout in module PRISMATO at address 1F4C:0280"},
      {ErrorCode::DeviceFault, "Device fault in module PRISMATO at address 1F4C:0290"},
      {ErrorCode::OutOfPaper, "Out of paper in module PRISMATO at address 1F4C:02B0"},
      {ErrorCode::DeviceIoError, "Device I/O error in module PRISMATO at address 1F4C:0490"},
      {ErrorCode::DeviceUnavailable, "Device unavailable in module PRISMATO at address 1F4C:0540"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ScreenRig rig("+1000 ENTER");
    Display& display = rig.display();
    display.SetScreenMode(ScreenMode::Vga640x480);
    display.LocateCursor(10, 30);
    rig.pc().ReportFatalError(FatalError(c.code));
    const std::string line(c.line);
    EXPECT_EQ(ReadRow(display, 10, 30, 10), std::string(10, ' ')) << "a line break comes first";
    EXPECT_EQ(ReadRow(display, 11, 1, 80), line + std::string(80 - line.size(), ' '));
    EXPECT_EQ(ReadRow(display, 12, 1, 80), std::string(80, ' '));
    EXPECT_EQ(ReadRow(display, 13, 1, 31), "Hit any key to return to system");
    EXPECT_EQ(display.cursorRow(), 14);
  }
}

TEST(FatalErrorReport, AKeyWithoutACharacterAlsoEndsTheWait) {
  ScreenRig rig("+1000 F7");
  rig.display().SetScreenMode(ScreenMode::Vga320x200);
  rig.pc().ReportFatalError(FatalError(ErrorCode::DeviceFault));
  EXPECT_EQ(rig.host().itemsLeft(), 0u);
  EXPECT_EQ(rig.host().NowUs(), 1 * kMicroseconds);
}

}  // namespace
}  // namespace prismatollo
