// The game in a pseudo-terminal the test makes, under a small job-control
// shell of the test's own (pty_game.h is the same without the shell, for
// the picture tests): the game runs in a process group of its own, in the
// foreground or the background, and the shell says when it stops and how
// it ends, as a job-control shell sees it. The test reads what the
// terminal is sent, or leaves it unread as a stalled link would.
#pragma once

#include <sys/ioctl.h>
#include <sys/types.h>
#include <termios.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace prismatollo::test {

enum class JobStart { Foreground, Background };

// How the game's process ended, as a shell reports it.
struct JobEnd {
  bool killed = false;  // by `signal`; otherwise it exited with `status`
  int signal = 0;
  int status = 0;
  // What a shell's $? would say: the status, or 128 + the signal.
  int ShellStatus() const { return killed ? 128 + signal : status; }
};

class PtyJob {
 public:
  // prismatollo --host terminal with `args`, in a `columns` x `rows`
  // terminal, with TERM=xterm-256color and `env` ("NAME=value") added.
  PtyJob(int columns, int rows, const std::vector<std::string>& args,
         JobStart start = JobStart::Foreground, const std::vector<std::string>& env = {})
      : PtyJob(
            winsize{static_cast<unsigned short>(rows), static_cast<unsigned short>(columns), 0, 0},
            args, start, env) {}
  // The same in a terminal of `size`, its pixels too.
  PtyJob(winsize size, const std::vector<std::string>& args, JobStart start,
         const std::vector<std::string>& env);
  ~PtyJob();
  PtyJob(const PtyJob&) = delete;
  PtyJob& operator=(const PtyJob&) = delete;

  bool started() const { return gamePid_ > 0; }
  pid_t pid() const { return gamePid_; }

  // Everything the terminal was sent so far (as read).
  const std::string& output() const { return output_; }
  // Reads until `text` shows in what was read after byte `from`; false after
  // `timeoutMs`.
  bool WaitForOutput(std::string_view text, int timeoutMs = 30000, std::size_t from = 0);
  // Reads whatever comes for `ms`.
  void ReadFor(int ms);
  // Reads until the terminal is quiet for `quietMs`, at most `timeoutMs`.
  void ReadUntilQuiet(int quietMs, int timeoutMs = 10000);

  void Type(std::string_view bytes);
  // Fills what the terminal has not read up to the brim, as whole frames
  // the game had sent would fill a stalled link: written to the terminal's
  // side from outside the game until it takes no more; how many bytes.
  std::size_t FillUnread();
  // The terminal's modes now (as the game's side of it has them), and as
  // they were before the game started.
  termios Modes() const;
  const termios& modesAtStart() const { return modesAtStart_; }

  // The shell's news. Waits for the game to stop: the signal that stopped
  // it, or none after `timeoutMs`.
  std::optional<int> WaitForStop(int timeoutMs = 10000);
  // Waits for the game to end, reading (or not) what comes meanwhile.
  std::optional<JobEnd> WaitForEnd(int timeoutMs = 10000, bool read = true);
  // The shell's fg: the game's group in the foreground, and continued.
  void Foreground();
  // SIGCONT to the game's group, left where it is (the shell's bg).
  void ContinueInBackground();

 private:
  std::optional<std::string> ShellNews(int timeoutMs, bool read);
  bool ReadSome(int timeoutMs);

  int master_ = -1;
  int news_ = -1;     // the shell says "S<signal>", "X<status>" or "K<signal>"
  int command_ = -1;  // the test says "f" (fg) or "b" (bg)
  pid_t shellPid_ = -1;
  pid_t gamePid_ = -1;
  termios modesAtStart_{};
  std::string output_;
  std::string newsBuffer_;
};

// Whether two sets of terminal modes are the same in every flag and
// control character.
bool SameModes(const termios& a, const termios& b);

// Whether the terminal, after all of `output`, is off the alternate screen
// with the cursor shown and no picture string left open.
bool GivenBack(std::string_view output);

}  // namespace prismatollo::test
