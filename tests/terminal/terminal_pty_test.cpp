// The terminal host in a pseudo-terminal the test makes, under a shell of
// the test's own: a link that stops taking output, job control (Ctrl+Z,
// SIGTSTP, SIGCONT, a start in the background), every signal that ends the
// process, two quick SIGTERMs, and a sequence split across reads.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/table_cases.h"
#include "terminal/pty_job.h"
#include "terminal/quick_signals.h"

namespace prismatollo {
namespace {

using test::operator<<;  // a table case prints as its name

using test::GivenBack;
using test::JobEnd;
using test::JobStart;
using test::PtyJob;
using test::SameModes;
using Clock = std::chrono::steady_clock;

// The main menu's last line and the help page's first word, as a 40-column
// mode sends them (two cells a character).
constexpr char kMenuShown[] = "c h o i c e :";
constexpr char kHelpShown[] = "P u r p o s e";
// No sound device, so that a held-back line waits on standard error.
const std::vector<std::string> kNoSoundDevice{"SDL_AUDIODRIVER=prismatollo-none"};
constexpr char kHeldLine[] = "prismatollo: no audio device";

std::int64_t MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

struct StallCase {
  const char* name;
  int signal;  // 0: Ctrl+C typed, which ends the run the way its own end does
};

class TerminalStalledLink : public testing::TestWithParam<StallCase> {
 protected:
  // Ends the run the case's way with nothing read meanwhile; how it ended,
  // and how many milliseconds that took.
  static std::pair<std::optional<JobEnd>, std::int64_t> EndUnread(PtyJob& game) {
    const StallCase& c = GetParam();
    const Clock::time_point start = Clock::now();
    if (c.signal != 0) {
      kill(game.pid(), c.signal);
    } else {
      game.Type("\x03");
    }
    std::optional<JobEnd> end = game.WaitForEnd(10000, false);
    return {end, MsSince(start)};
  }

  // The status the case's end gives.
  static int EndStatus() { return 128 + (GetParam().signal != 0 ? GetParam().signal : SIGINT); }
};

// Nobody reads the terminal (a stalled SSH link) while the intro's frames
// go out, so they back up: still a stop signal ends the run within a
// second, and an end from the game within two, with the modes as found.
TEST_P(TerminalStalledLink, TheRunEndsInTimeWithTheModesRestored) {
  const StallCase& c = GetParam();
  PtyJob game(300, 100, {"--count-us", "1", "--mute"});
  ASSERT_TRUE(game.started());
  ASSERT_TRUE(game.WaitForOutput("\x1B[?1049h"));
  // From here on nothing is read.
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  const auto [end, tookMs] = EndUnread(game);
  ASSERT_TRUE(end.has_value());
  EXPECT_LT(tookMs, c.signal != 0 ? 1000 : 2000);
  EXPECT_EQ(end->ShellStatus(), EndStatus());
  EXPECT_TRUE(SameModes(game.Modes(), game.modesAtStart()));
}

INSTANTIATE_TEST_SUITE_P(Ends, TerminalStalledLink,
                         testing::Values(StallCase{"Sigint", SIGINT}, StallCase{"Sigterm", SIGTERM},
                                         StallCase{"Sighup", SIGHUP}, StallCase{"CtrlC", 0}));

// A link that stalls while sixel pictures go out, then a SIGTERM: the
// picture string cut short is closed (ST) before the leave sequence, so the
// terminal reads what follows as text again.
TEST(TerminalStalledLink, APictureStringCutShortIsClosedBeforeTheLeaveSequence) {
  const winsize size{30, 80, 80 * 9, 30 * 18};
  PtyJob game(size, {"--count-us", "1", "--mute"}, JobStart::Foreground, {});
  ASSERT_TRUE(game.started());
  ASSERT_TRUE(game.WaitForOutput("\x1B[c"));
  game.Type("\x1b[?62;4;22c");  // a terminal with sixels
  ASSERT_TRUE(game.WaitForOutput("\x1BP"));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // nothing read meanwhile
  kill(game.pid(), SIGTERM);
  const std::optional<JobEnd> end = game.WaitForEnd();
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(end->ShellStatus(), 128 + SIGTERM);
  const std::string& output = game.output();
  const std::size_t left = output.rfind("\x1B[?1049l");
  ASSERT_NE(left, std::string::npos);
  const std::size_t lastPicture = output.rfind("\x1BP", left);
  ASSERT_NE(lastPicture, std::string::npos);
  EXPECT_NE(output.find("\x1B\\", lastPicture), std::string::npos);
  EXPECT_LT(output.find("\x1B\\", lastPicture), left) << "the string closed first";
  EXPECT_TRUE(SameModes(game.Modes(), game.modesAtStart()));
}

// The link stalls just after a whole frame was taken, so that nothing of a
// frame waits in the game and what the terminal has not read fills the
// link to the brim: however the run is ended, the terminal is still given
// back, since what it had not read is dropped for the leave sequence.
TEST_P(TerminalStalledLink, AFullLinkWithNoFrameWaitingStillTakesTheLeaveSequence) {
  PtyJob game(80, 30, {"--count-us", "1", "--mute"});
  ASSERT_TRUE(game.started());
  ASSERT_TRUE(game.WaitForOutput(kMenuShown));
  game.ReadUntilQuiet(300);
  ASSERT_GT(game.FillUnread(), 0u);
  const std::optional<JobEnd> end = EndUnread(game).first;
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(end->ShellStatus(), EndStatus());
  game.ReadUntilQuiet(300);
  EXPECT_TRUE(GivenBack(game.output())) << "the terminal was left on the game's screen";
}

struct StopCase {
  const char* name;
  bool byKey;  // Ctrl+Z typed, or SIGTSTP sent
};

class TerminalJobControl : public testing::TestWithParam<StopCase> {};

// Stopped, the terminal is the shell's as it was found; continued, the
// game takes it again, draws the whole screen and reads the next key.
TEST_P(TerminalJobControl, AStopGivesTheTerminalBackAndTheContinueRedraws) {
  PtyJob game(80, 30, {"--count-us", "1", "--mute"});
  ASSERT_TRUE(game.started());
  ASSERT_TRUE(game.WaitForOutput(kMenuShown));
  game.ReadUntilQuiet(200);
  if (GetParam().byKey) {
    game.Type("\x1a");
  } else {
    kill(game.pid(), SIGTSTP);
  }
  const std::optional<int> stoppedBy = game.WaitForStop();
  ASSERT_TRUE(stoppedBy.has_value());
  EXPECT_EQ(*stoppedBy, SIGTSTP);
  game.ReadUntilQuiet(100);
  EXPECT_TRUE(SameModes(game.Modes(), game.modesAtStart())) << "echo and lines while stopped";
  EXPECT_TRUE(GivenBack(game.output()));
  const std::size_t before = game.output().size();
  game.Foreground();
  ASSERT_TRUE(game.WaitForOutput(kMenuShown, 10000, before)) << "no redraw after the continue";
  const std::size_t redraw = game.output().size() - before;
  EXPECT_GT(redraw, 2000u) << "the whole screen, not only what changed";
  EXPECT_FALSE(SameModes(game.Modes(), game.modesAtStart())) << "raw again";
  game.Type("2");
  EXPECT_TRUE(game.WaitForOutput(kHelpShown, 10000, before + redraw));
  kill(game.pid(), SIGTERM);
  const std::optional<JobEnd> end = game.WaitForEnd();
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(end->ShellStatus(), 128 + SIGTERM);
  EXPECT_TRUE(SameModes(game.Modes(), game.modesAtStart()));
  EXPECT_TRUE(GivenBack(game.output()));
}

INSTANTIATE_TEST_SUITE_P(Stops, TerminalJobControl,
                         testing::Values(StopCase{"CtrlZ", true}, StopCase{"Sigtstp", false}));

struct SignalCase {
  const char* name;
  int signal;
  bool stops;  // ends the run with 128 + the signal; else it ends the process by it
};

class TerminalSignals : public testing::TestWithParam<SignalCase> {};

// Every signal that ends the process gives the terminal back first and
// shows what standard error held.
TEST_P(TerminalSignals, EachGivesTheTerminalBackAndShowsWhatStandardErrorHeld) {
  const SignalCase& c = GetParam();
  PtyJob game(80, 30, {"--count-us", "1"}, JobStart::Foreground, kNoSoundDevice);
  ASSERT_TRUE(game.started());
  ASSERT_TRUE(game.WaitForOutput(kMenuShown));
  const std::size_t atMenu = game.output().size();
  EXPECT_EQ(game.output().find(kHeldLine), std::string::npos) << "held back during the run";
  kill(game.pid(), c.signal);
  const std::optional<JobEnd> end = game.WaitForEnd();
  ASSERT_TRUE(end.has_value());
  if (c.stops) {
    EXPECT_FALSE(end->killed);
    EXPECT_EQ(end->status, 128 + c.signal);
  } else {
    EXPECT_TRUE(end->killed);
    EXPECT_EQ(end->signal, c.signal);
  }
  EXPECT_TRUE(SameModes(game.Modes(), game.modesAtStart()));
  EXPECT_TRUE(GivenBack(game.output()));
  const std::size_t left = game.output().rfind("\x1B[?1049l");
  ASSERT_NE(left, std::string::npos);
  EXPECT_GT(left, atMenu);
  EXPECT_NE(game.output().find(kHeldLine, left), std::string::npos) << "after the main screen";
}

INSTANTIATE_TEST_SUITE_P(
    Signals, TerminalSignals,
    testing::Values(SignalCase{"Hup", SIGHUP, true}, SignalCase{"Int", SIGINT, true},
                    SignalCase{"Term", SIGTERM, true}, SignalCase{"Quit", SIGQUIT, false},
                    SignalCase{"Usr1", SIGUSR1, false}, SignalCase{"Usr2", SIGUSR2, false},
                    SignalCase{"Alrm", SIGALRM, false}, SignalCase{"Vtalrm", SIGVTALRM, false},
                    SignalCase{"Prof", SIGPROF, false}, SignalCase{"Xcpu", SIGXCPU, false},
                    SignalCase{"Xfsz", SIGXFSZ, false}, SignalCase{"Pipe", SIGPIPE, false},
                    SignalCase{"Segv", SIGSEGV, false}, SignalCase{"Bus", SIGBUS, false},
                    SignalCase{"Fpe", SIGFPE, false}, SignalCase{"Ill", SIGILL, false},
                    SignalCase{"Abrt", SIGABRT, false}, SignalCase{"Trap", SIGTRAP, false}));

// Two SIGTERMs one right after the other (or a few milliseconds apart,
// once the first has been taken), while the intro's large frames go out:
// the second may end the process, never before the terminal is back as it
// was.
TEST(TerminalTwoSignals, TwoQuickSigtermsLeaveTheTerminalAsFoundEveryTime) {
  constexpr int kRuns = 20;
  int givenBack = 0;
  for (int run = 0; run < kRuns; ++run) {
    PtyJob game(300, 100, {"--count-us", "1", "--mute"});
    ASSERT_TRUE(game.started());
    ASSERT_TRUE(game.WaitForOutput("\x1B[?1049h"));
    game.ReadFor(30 + 10 * run);  // somewhere in the intro, a different place each run
    test::TwoSigterms(game.pid(), test::SecondSigtermGap(run));
    const std::optional<JobEnd> end = game.WaitForEnd();
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(end->ShellStatus(), 128 + SIGTERM);
    if (SameModes(game.Modes(), game.modesAtStart()) && GivenBack(game.output())) ++givenBack;
  }
  EXPECT_EQ(givenBack, kRuns);
}

// Started in the background the game waits, stopped, without a byte on
// the terminal; brought to the foreground it plays; a SIGTERM (with the
// shell's SIGCONT) ends it while still in the background.
TEST(TerminalBackground, ItWaitsQuietlyUntilBroughtToTheForeground) {
  PtyJob game(80, 30, {"--count-us", "1", "--mute"}, JobStart::Background);
  ASSERT_TRUE(game.started());
  const std::optional<int> stoppedBy = game.WaitForStop();
  ASSERT_TRUE(stoppedBy.has_value());
  EXPECT_EQ(*stoppedBy, SIGTTOU);
  game.ReadFor(100);
  EXPECT_EQ(game.output(), "");
  EXPECT_TRUE(SameModes(game.Modes(), game.modesAtStart()));
  game.Foreground();
  ASSERT_TRUE(game.WaitForOutput(kMenuShown));
  game.Type("3");
  game.Type("q");
  const std::optional<JobEnd> end = game.WaitForEnd();
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(end->ShellStatus(), 0);
  EXPECT_TRUE(SameModes(game.Modes(), game.modesAtStart()));
}

TEST(TerminalBackground, ASigtermInTheBackgroundEndsIt) {
  PtyJob game(80, 30, {"--count-us", "1", "--mute"}, JobStart::Background);
  ASSERT_TRUE(game.started());
  ASSERT_TRUE(game.WaitForStop().has_value());
  kill(game.pid(), SIGTERM);
  game.ContinueInBackground();
  const std::optional<JobEnd> end = game.WaitForEnd();
  ASSERT_TRUE(end.has_value()) << "still stopped";
  EXPECT_EQ(end->ShellStatus(), 128 + SIGTERM);
  EXPECT_TRUE(SameModes(game.Modes(), game.modesAtStart()));
  EXPECT_TRUE(GivenBack(game.output()));
}

// Home split over three reads, each part well within the wait for the rest
// of a sequence after its own ESC, both parts together beyond one wait: Up,
// then Home, and the menu stands (a misread Home would start a challenge
// with its "1").
TEST(TerminalSplitSequence, TheSplitHomeSequenceLeavesTheMenuStanding) {
  using Clock = std::chrono::steady_clock;
  // Late enough that the last part comes after the first ESC's wait is
  // over, early enough that each comes well within its own ESC's.
  constexpr auto kFirstGap = std::chrono::milliseconds(30);
  constexpr auto kSecondGap = std::chrono::milliseconds(25);
  constexpr auto kLateGap = std::chrono::milliseconds(45);
  PtyJob game(80, 30, {"--count-us", "1", "--mute"});
  ASSERT_TRUE(game.started());
  ASSERT_TRUE(game.WaitForOutput(kMenuShown));
  game.ReadUntilQuiet(200);
  const std::size_t before = game.output().size();
  const Clock::time_point first = Clock::now();
  game.Type("\x1b[");
  std::this_thread::sleep_for(kFirstGap);
  const Clock::time_point second = Clock::now();
  game.Type("A\x1b");
  std::this_thread::sleep_for(kSecondGap);
  const Clock::time_point third = Clock::now();
  game.Type("[1~");
  if (second - first >= kLateGap || third - second >= kLateGap) {
    GTEST_SKIP() << "this machine was too busy to send the parts within one wait of each other";
  }
  game.ReadFor(300);
  game.Type("2");  // at the menu: Help
  EXPECT_TRUE(game.WaitForOutput(kHelpShown, 10000, before));
}

// A click and a wheel turn, as a terminal still reporting the mouse sends
// them in each encoding: no key. Help then opens from the menu.
TEST(TerminalMouse, MouseReportsAreNoKeys) {
  PtyJob game(80, 30, {"--count-us", "1", "--mute"});
  ASSERT_TRUE(game.started());
  ASSERT_TRUE(game.WaitForOutput(kMenuShown));
  EXPECT_NE(game.output().find("\x1B[?1000l"), std::string::npos) << "mouse reports off";
  EXPECT_NE(game.output().find("\x1B[?1007l"), std::string::npos) << "alternate scroll off";
  game.ReadUntilQuiet(200);
  const std::size_t before = game.output().size();
  // X10 (a click on "(1)" and its release), SGR and urxvt, a wheel turn.
  game.Type("\x1b[M 1(\x1b[M#1(\x1b[<0;12;10M\x1b[<0;12;10m\x1b[<64;12;10M\x1b[32;12;10M");
  game.ReadFor(300);
  game.Type("2");
  EXPECT_TRUE(game.WaitForOutput(kHelpShown, 10000, before));
}

}  // namespace
}  // namespace prismatollo
