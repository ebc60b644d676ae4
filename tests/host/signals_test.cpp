/*
 * Checks how signals end the process, running each case as a death test whose child raises the
 * signal on itself. A first stop signal only becomes pending, and the host's next wait turns it
 * into a ProgramEnd whose status the child exits with. A second stop signal, or a fatal one, kills
 * the process directly after running the hook set by SetBeforeSignalDeath.
 */
#include "host/common/signals.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

#include "host/headless/headless_host.h"
#include "platform/display.h"
#include "platform/runtime.h"

namespace prismatollo {
namespace {

// Each case runs in a child process, since a caught signal stays pending
// for the rest of the process.
enum class Wait { Pump, Delay, Poll, Music };

[[noreturn]] void StopDuring(int signo, Wait wait) {
  InstallStopSignals();
  // Raised before the wait starts, so the wait must notice a signal that is already pending.
  std::raise(signo);
  HeadlessHost host(ParseKeyScript("+100000 a"));
  Display display;
  KeyBuffer keys;
  const Tone tone{440, 1000};
  try {
    switch (wait) {
      case Wait::Pump:
        host.PumpInput(keys);
        break;
      case Wait::Delay:
        host.WaitUntil(1000, display, keys);
        break;
      case Wait::Poll:
        host.Idle(display, keys);
        break;
      case Wait::Music:
        host.PlayTones(std::span<const Tone>(&tone, 1), display, keys);
        break;
    }
  } catch (const ProgramEnd& end) {
    std::_Exit(end.status);
  }
  // Reached only if the wait returned without throwing; status 0 then fails the test.
  std::_Exit(0);
}

// SIGINT is 2 and SIGTERM is 15, so the statuses are 130 and 143.
TEST(StopSignalsDeathTest, ASignalEndsTheRunAtTheNextWaitWith128PlusItsNumber) {
  for (Wait wait : {Wait::Pump, Wait::Delay, Wait::Poll, Wait::Music}) {
    EXPECT_EXIT(StopDuring(SIGINT, wait), ::testing::ExitedWithCode(128 + SIGINT), "");
    EXPECT_EXIT(StopDuring(SIGTERM, wait), ::testing::ExitedWithCode(128 + SIGTERM), "");
  }
}

TEST(StopSignalsDeathTest, NoSignalMeansNoStop) {
  EXPECT_EXIT(
      {
        InstallStopSignals();
        std::_Exit(PendingStopSignal());
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(StopSignalsDeathTest, ASecondSignalEndsAHungProcess) {
  EXPECT_EXIT(
      {
        InstallStopSignals();
        std::raise(SIGINT);
        std::raise(SIGINT);
        std::_Exit(0);
      },
      ::testing::KilledBySignal(SIGINT), "");
}

// The hook of SetBeforeSignalDeath says it ran on standard error, which
// the death test reads.
void SayGivenBack() {
  // Written with write, which may be called from a signal handler, unlike stdio. The length leaves
  // out the terminating null.
  constexpr char kLine[] = "given back\n";
  (void)!write(STDERR_FILENO, kLine, sizeof kLine - 1);
}

TEST(StopSignalsDeathTest, ASecondSignalRunsTheHookBeforeTheProcessEnds) {
  EXPECT_EXIT(
      {
        InstallStopSignals();
        SetBeforeSignalDeath(SayGivenBack);
        std::raise(SIGTERM);
        std::raise(SIGTERM);
        std::_Exit(0);
      },
      ::testing::KilledBySignal(SIGTERM), "given back");
}

TEST(FatalSignalsDeathTest, EachRunsTheHookThenEndsTheProcessByItself) {
  // KilledBySignal needs a real death by that signal; an exit with status 128 plus its number
  // would not pass.
  for (const int signo : {SIGQUIT, SIGUSR1, SIGALRM, SIGXCPU, SIGPIPE, SIGSEGV, SIGABRT}) {
    EXPECT_EXIT(
        {
          InstallFatalSignals();
          SetBeforeSignalDeath(SayGivenBack);
          std::raise(signo);
          std::_Exit(0);
        },
        ::testing::KilledBySignal(signo), "given back")
        << signo;
  }
}

// SIGUSR1 ends a process by default, so reaching the exit with 0 shows that the ignored setting
// was kept.
TEST(FatalSignalsDeathTest, ASignalTheParentIgnoresStaysIgnored) {
  EXPECT_EXIT(
      {
        std::signal(SIGUSR1, SIG_IGN);
        InstallFatalSignals();
        std::raise(SIGUSR1);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace prismatollo
