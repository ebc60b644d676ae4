// The donation form from the built program, as it reaches the printer.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/devices.h"
#include "support/expected_order_form.h"
#include "support/output_files.h"
#include "support/run_binary.h"

namespace prismatollo {
namespace {

namespace fs = std::filesystem;
using test::ExpectedOrderForm;
using test::ReadFileBytes;
using test::RunPrismatollo;
using test::RunResult;
using test::RunSettings;

class PrinterOrderForm : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "prismatollo-e2e-printer-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The menu's "3" and the appeal's key are typed during the intro and wait
  // in the buffer; a key after a long wait answers a fatal error report.
  RunResult Run(const std::string& keys, const std::string& printer) {
    RunSettings settings;
    settings.workingDir = dir_.string();
    return RunPrismatollo({"--host", "headless", "--keys", keys, "--printer", printer}, settings);
  }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  fs::path dir_;
};

TEST_F(PrinterOrderForm, DPrintsTheFormAndEndsWithStatusZero) {
  for (const char* keys : {"3 d", "3 D"}) {
    SCOPED_TRACE(keys);
    const std::string out = Path(std::string("form-") + keys[2] + ".txt");
    const RunResult run = Run(keys, out);
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(ReadFileBytes(out), ExpectedOrderForm());
  }
}

TEST_F(PrinterOrderForm, AnotherKeyEndsWithNothingPrinted) {
  for (const char* keys : {"3 x", "3 ESC", "3 UP"}) {
    SCOPED_TRACE(keys);
    const RunResult run = Run(keys, Path("never.txt"));
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_FALSE(fs::exists(Path("never.txt")));
  }
}

TEST_F(PrinterOrderForm, TheDefaultPrinterIsAFileInTheWorkingDirectory) {
  RunSettings settings;
  settings.workingDir = dir_.string();
  const RunResult run = RunPrismatollo({"--host", "headless", "--keys", "3 d"}, settings);
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(ReadFileBytes(Path("prismatollo-printer.txt")), ExpectedOrderForm());
}

TEST_F(PrinterOrderForm, AppendsToAnEarlierPrintout) {
  const std::string out = Path("lpt1.txt");
  { std::ofstream(out, std::ios::binary) << "an earlier page\r\n"; }
  EXPECT_EQ(Run("3 d", out).exitStatus, 0);
  EXPECT_EQ(Run("3 d", out).exitStatus, 0);
  EXPECT_EQ(ReadFileBytes(out), "an earlier page\r\n" + ExpectedOrderForm() + ExpectedOrderForm());
}

TEST_F(PrinterOrderForm, PipesTheFormToASpooler) {
  const std::string out = Path("spooled.txt");
  const RunResult run = Run("3 d", "|cat > '" + out + "'");
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(ReadFileBytes(out), ExpectedOrderForm());
}

TEST_F(PrinterOrderForm, EachPrinterFailureEndsWithItsErrorNumber) {
  const std::string spooled = Path("spooled.txt");
  struct Case {
    std::string printer;
    int status;
  };
  std::vector<Case> cases = {
      {Path("no-such-dir/lpt1.txt"), 68},
      {"|exit 3", 25},
      {"|false", 25},
      {"|cat > '" + spooled + "'; exit 3", 25},
  };
  // A full disk, where the device for it can be had.
  if (const std::string full = test::FullDevice(Path("")); !full.empty()) {
    cases.push_back({full, 27});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.printer);
    const RunResult run = Run("3 d +60000 ENTER", c.printer);
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitStatus, c.status) << run.err;
    // The run ended through the report's key, not for want of keys.
    EXPECT_EQ(run.err.find("ran out"), std::string::npos) << run.err;
  }
  EXPECT_FALSE(fs::exists(Path("no-such-dir")));
  // Every line the spooler took before it failed stays printed.
  EXPECT_EQ(ReadFileBytes(spooled), ExpectedOrderForm());
}

}  // namespace
}  // namespace prismatollo
