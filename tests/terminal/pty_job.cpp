/*
 * Runs the game under a forked shell that leads the terminal's session and talks to the test over
 * two pipes. News lines come back: "P123" for the game's pid, "S19" for a stop, "X0" or "K9" for
 * the end; single letters go out to continue a stopped game. The constructor waits for the P line,
 * and after an S line the shell does nothing until Foreground or ContinueInBackground answers it.
 * Terminal output is taken in only by ReadSome, so it piles up in the terminal while nobody reads.
 */
#include "terminal/pty_job.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace prismatollo::test {

namespace {

using Clock = std::chrono::steady_clock;

// Never negative, because poll would take that as waiting without end. Rounds down: 0.7 ms left
// gives 0.
int MsLeft(Clock::time_point until) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
  return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

void Say(int fd, const std::string& text) {
  (void)!write(fd, text.data(), text.size());
}

// The small shell: the session leader of the terminal, which starts the
// game in a group of its own and reports on it. Only system calls here:
// this runs in a fork of the test.
[[noreturn]] void RunShell(int slave, int news, int command, JobStart start,
                           const std::vector<char*>& argv, const std::vector<char*>& envp) {
  // TIOCSCTTY needs a session leader that has no controlling terminal yet, which setsid makes of
  // this process.
  setsid();
  ioctl(slave, TIOCSCTTY, 0);
  for (int fd = 0; fd <= 2; ++fd) dup2(slave, fd);
  if (slave > 2) close(slave);
  signal(SIGTTOU, SIG_IGN);  // the shell takes the terminal back from the game
  int go[2];
  if (pipe(go) != 0) _exit(127);
  const pid_t game = fork();
  if (game == 0) {
    // Its own copy of the write end would keep the read below from ever seeing end of file.
    close(go[1]);
    close(news);
    close(command);
    setpgid(0, 0);
    char byte = 0;
    (void)!read(go[0], &byte, 1);  // until the shell has set the group up
    close(go[0]);
    // Ignored signals and the signal mask survive execve, so without this the game would inherit
    // the shell's SIGTTOU setting and the test's mask.
    signal(SIGTTOU, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  close(go[0]);
  setpgid(game, game);
  if (start == JobStart::Foreground) tcsetpgrp(0, game);
  Say(news, "P" + std::to_string(game) + "\n");
  // No byte is ever written: closing the last write end gives the game end of file and lets it go
  // on to execve. By then its group, the foreground and the P line are settled, so P comes before
  // any other news.
  close(go[1]);
  for (;;) {
    int status = 0;
    if (waitpid(game, &status, WUNTRACED) != game) {
      if (errno == EINTR) continue;
      _exit(1);
    }
    if (WIFSTOPPED(status)) {
      // The shell is in the background while the game holds the terminal, and this call would stop
      // it if SIGTTOU were not ignored.
      tcsetpgrp(0, getpgrp());
      Say(news, "S" + std::to_string(WSTOPSIG(status)) + "\n");
      char what = 0;
      if (read(command, &what, 1) != 1) _exit(1);
      // The terminal is handed over before SIGCONT; the other way round, the game could wake in
      // the background and be stopped again for touching it.
      if (what == 'f') tcsetpgrp(0, game);
      kill(-game, SIGCONT);
      continue;
    }
    Say(news, WIFSIGNALED(status) ? "K" + std::to_string(WTERMSIG(status)) + "\n"
                                  : "X" + std::to_string(WEXITSTATUS(status)) + "\n");
    _exit(0);
  }
}

}  // namespace

PtyJob::PtyJob(winsize size, const std::vector<std::string>& args, JobStart start,
               const std::vector<std::string>& env) {
  int slave = -1;
  if (openpty(&master_, &slave, nullptr, nullptr, &size) != 0) return;
  tcgetattr(slave, &modesAtStart_);
  fcntl(master_, F_SETFL, O_NONBLOCK);
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  int newsPipe[2];
  int commandPipe[2];
  if (pipe(newsPipe) != 0 || pipe(commandPipe) != 0) return;
  // Everything the shell and the game need, made before the fork.
  std::vector<std::string> words{PRISMATOLLO_BINARY, "--host", "terminal"};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<std::string> environment{"TERM=xterm-256color"};
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    // Drops what describes the terminal the test was started from. TMUX and KITTY_ have no '=', so
    // TMUX_PANE goes as well.
    if (text.starts_with("TERM=") || text.starts_with("TMUX") || text.starts_with("COLORTERM=") ||
        text.starts_with("KITTY_") || text.starts_with("TERM_PROGRAM=")) {
      continue;
    }
    environment.emplace_back(text);
  }
  environment.insert(environment.end(), env.begin(), env.end());
  // argv and envp point into the strings of `words` and `environment`, so neither may change from
  // here to the fork.
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  shellPid_ = fork();
  if (shellPid_ == 0) {
    close(master_);
    close(newsPipe[0]);
    close(commandPipe[1]);
    RunShell(slave, newsPipe[1], commandPipe[0], start, argv, envp);
  }
  // The test's copies must go: an open slave would hide the end of the terminal side, and an open
  // news end would hide the shell's death from ShellNews.
  close(slave);
  close(newsPipe[1]);
  close(commandPipe[0]);
  news_ = newsPipe[0];
  command_ = commandPipe[1];
  fcntl(news_, F_SETFL, O_NONBLOCK);
  const std::optional<std::string> first = ShellNews(10000, true);
  // Tells only that the fork worked. If execve fails, the P line has come all the same and
  // WaitForEnd reports status 127.
  if (first && first->starts_with("P")) gamePid_ = std::atoi(first->c_str() + 1);
}

PtyJob::~PtyJob() {
  // The game is the shell's child, so killing the shell alone would leave it running. WaitForEnd
  // resets gamePid_, which keeps a finished game's id from being signalled here.
  if (gamePid_ > 0) kill(-gamePid_, SIGKILL);
  if (shellPid_ > 0) {
    kill(shellPid_, SIGKILL);
    waitpid(shellPid_, nullptr, 0);
  }
  for (int fd : {master_, news_, command_}) {
    if (fd >= 0) close(fd);
  }
}

bool PtyJob::ReadSome(int timeoutMs) {
  pollfd watched{master_, POLLIN, 0};
  if (poll(&watched, 1, timeoutMs) <= 0) return false;
  char chunk[65536];
  const ssize_t got = read(master_, chunk, sizeof chunk);
  // False stands for silence, an error and a closed terminal side alike; callers that must tell
  // them apart need the shell's news.
  if (got <= 0) return false;
  output_.append(chunk, static_cast<std::size_t>(got));
  return true;
}

bool PtyJob::WaitForOutput(std::string_view text, int timeoutMs, std::size_t from) {
  const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    // Looks before reading, so text that is already there returns at once. To wait for a fresh
    // occurrence, pass output().size() as `from`.
    if (from <= output_.size() && output_.find(text, from) != std::string::npos) return true;
    if (Clock::now() >= until) return false;
    ReadSome(std::min(MsLeft(until), 50));
  }
}

void PtyJob::ReadFor(int ms) {
  // At least 1 ms, since MsLeft gives 0 in the last fraction of a millisecond and poll would then
  // spin.
  const auto until = Clock::now() + std::chrono::milliseconds(ms);
  while (Clock::now() < until) ReadSome(std::max(MsLeft(until), 1));
}

void PtyJob::ReadUntilQuiet(int quietMs, int timeoutMs) {
  const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
  // Each read that brings something starts the quiet time anew; `timeoutMs` bounds a terminal that
  // never falls silent.
  while (Clock::now() < until && ReadSome(quietMs)) {
  }
}

void PtyJob::Type(std::string_view bytes) {
  (void)!write(master_, bytes.data(), bytes.size());
}

std::size_t PtyJob::FillUnread() {
  const char* name = ptsname(master_);
  if (name == nullptr) return 0;
  // O_NONBLOCK makes a write to the full terminal fail instead of hanging the test, and O_NOCTTY
  // keeps it from becoming the test's controlling terminal.
  const int side = open(name, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (side < 0) return 0;
  const std::string filler(256, '.');
  std::size_t filled = 0;
  // The kernel moves what was written on to the reader's side a moment
  // later, which makes room again: written until a while brings none.
  for (bool took = true; took;) {
    took = false;
    for (ssize_t written = 0; (written = write(side, filler.data(), filler.size())) > 0;) {
      filled += static_cast<std::size_t>(written);
      took = true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  close(side);
  return filled;
}

termios PtyJob::Modes() const {
  termios modes{};
  tcgetattr(master_, &modes);  // a master reads its slave's modes
  return modes;
}

std::optional<std::string> PtyJob::ShellNews(int timeoutMs, bool read) {
  const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    // One read may bring "S19" and "X0" together: the first call returns "S19" and leaves the rest
    // here for the next.
    if (const std::size_t end = newsBuffer_.find('\n'); end != std::string::npos) {
      std::string line = newsBuffer_.substr(0, end);
      newsBuffer_.erase(0, end + 1);
      return line;
    }
    char chunk[64];
    const ssize_t got = ::read(news_, chunk, sizeof chunk);
    if (got > 0) {
      newsBuffer_.append(chunk, static_cast<std::size_t>(got));
      continue;
    }
    // 0 is end of file, the shell being gone; a negative result normally means no news yet, which
    // is retried until the deadline.
    if (got == 0 || Clock::now() >= until) return std::nullopt;
    // Draining the terminal while waiting lets a game blocked on a full one get on to its stop or
    // end. Without `read` the output stays untouched.
    if (read) {
      ReadSome(std::min(MsLeft(until), 10));
    } else {
      pollfd watched{news_, POLLIN, 0};
      poll(&watched, 1, std::min(MsLeft(until), 10));
    }
  }
}

std::optional<int> PtyJob::WaitForStop(int timeoutMs) {
  const std::optional<std::string> line = ShellNews(timeoutMs, true);
  // The line is used up whatever it says: if the game ended instead of stopping, its X or K line
  // is gone and a later WaitForEnd will not see it.
  if (!line || !line->starts_with("S")) return std::nullopt;
  return std::atoi(line->c_str() + 1);
}

std::optional<JobEnd> PtyJob::WaitForEnd(int timeoutMs, bool read) {
  const std::optional<std::string> line = ShellNews(timeoutMs, read);
  if (!line || line->empty() || (line->front() != 'X' && line->front() != 'K')) return std::nullopt;
  JobEnd end;
  end.killed = line->front() == 'K';
  (end.killed ? end.signal : end.status) = std::atoi(line->c_str() + 1);
  gamePid_ = -1;
  if (read) ReadUntilQuiet(50, 1000);  // what the terminal was sent last
  return end;
}

// Meant for after a stop: a letter sent earlier stays in the pipe and answers the next stop at
// once.
void PtyJob::Foreground() {
  Say(command_, "f");
}

void PtyJob::ContinueInBackground() {
  Say(command_, "b");
}

bool SameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

bool GivenBack(std::string_view output) {
  // Only the last switch to the alternate screen counts: enter, leave, enter gives false, as no
  // leave follows the second enter.
  const std::size_t entered = output.rfind("\x1B[?1049h");
  if (entered == std::string_view::npos) return true;  // never taken
  const std::string_view after = output.substr(entered);
  const std::size_t left = after.rfind("\x1B[?1049l");
  if (left == std::string_view::npos) return false;
  // The cursor shown again and nothing after that takes the screen again.
  return after.find("\x1B[?25h") != std::string_view::npos;
}

}  // namespace prismatollo::test
