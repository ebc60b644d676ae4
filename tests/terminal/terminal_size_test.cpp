// Terminals of sizes no screen has: the game on a pseudo-terminal that
// reports 10000 x 10000 cells, or cells of 65535 x 65535 pixels, plays to
// the menu in bounded memory (the peak read from /proc) and ends as a
// signal ends it, not by a crash.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <ostream>
#include <string>

#include "support/sanitized.h"
#include "terminal/pty_game.h"

namespace prismatollo {
namespace {

using namespace std::chrono_literals;

#ifdef PRISMATOLLO_SANITIZED
// AddressSanitizer's shadow memory, red zones and quarantine of freed blocks
// take several times a run's resident memory (18 MB becomes about 110 MB);
// the gigabytes of a picture sized from every cell still stand out.
constexpr long kMemoryLimitKb = 4 * 64 * 1024;
#else
constexpr long kMemoryLimitKb = 64 * 1024;
#endif
constexpr auto kEnough = 60s;

struct SizeCase {
  const char* name;
  winsize size;
};

void PrintTo(const SizeCase& c, std::ostream* os) {
  *os << c.name;
}

class HugeTerminal : public ::testing::TestWithParam<SizeCase> {};

TEST_P(HugeTerminal, PlaysToTheMenuInBoundedMemory) {
  // Answering as a terminal that speaks sixels.
  test::PtyGame game(GetParam().size, {"--count-us", "1"}, {}, "\x1b[?62;4;22c");
  ASSERT_TRUE(game.started());
  const bool menu = game.ReadUntil("B e g i n", kEnough);
  const long peakKb = game.PeakMemoryKb();
  const int status = game.End(SIGTERM, 10s);
  EXPECT_TRUE(menu) << "the menu never came";
  EXPECT_GT(peakKb, 0);
  EXPECT_LT(peakKb, kMemoryLimitKb) << "peak memory " << peakKb << " kB";
  RecordProperty("peakMemoryKb", static_cast<int>(peakKb));
  // Ended by the TERM it was sent (status 128 + 15), not by a crash.
  EXPECT_EQ(status, 128 + SIGTERM);
}

INSTANTIATE_TEST_SUITE_P(
    Terminal, HugeTerminal,
    ::testing::Values(SizeCase{"TenThousandSquareCells", {10000, 10000, 0, 0}},
                      SizeCase{"TenThousandSquareCellsOfSixPixels", {10000, 10000, 65535, 65535}},
                      SizeCase{"EightyByThirtyCellsOf65535Pixels", {30, 80, 65535, 65535}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace prismatollo
