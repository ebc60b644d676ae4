// A slow link between a program and the terminal it is shown in, as a
// remote login over a thin line is: the program runs on a pseudo-terminal
// of the relay's own, of the terminal's size; what it writes is taken
// while the link has room (a few kilobytes in flight, as a connection's
// buffers hold) and reaches the terminal at a fixed rate; keys typed go
// the other way at once. The relay's own terminal is raw meanwhile, so
// Ctrl+C reaches the program as a key, and is given back as found.
//
//   slow_link_relay RATE IN_FLIGHT SENT PID -- PROGRAM ARGS...
//
// RATE is in bytes a second, IN_FLIGHT the link's bytes on their way;
// SENT gets every byte that went to the terminal, PID the program's
// process id and the relay's own once the program runs. The relay exits as a shell's $? says the
// program ended: its status, or 128 + the signal that ended it.
//
// SIGUSR1 stalls the link inside the next picture string (DCS, APC, OSC):
// the relay takes the program's output byte by byte until it is some
// bytes into one, then takes nothing more until the program has ended,
// and says so in PID.held: how many bytes it had taken then. The terminal then has the start of a
// picture whose rest the program may still be writing when its run is cut
// short.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "host/terminal/terminal_output.h"

using prismatollo::PictureStringTracker;
using prismatollo::WriteBlocking;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kTickMs = 2;
constexpr std::size_t kChunk = 4096;
// How far into a picture string a stalled link stops.
constexpr int kStallIntoString = 32;

volatile sig_atomic_t stallAsked = 0;

extern "C" void AskStall(int) {
  stallAsked = 1;
}

// `text` in the file `path`, whole or not at all: written aside, then
// renamed.
void Note(const std::string& path, const std::string& text) {
  const std::string aside = path + ".new";
  const int fd = open(aside.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  WriteBlocking(fd, text);
  close(fd);
  rename(aside.c_str(), path.c_str());
}

int ShellStatus(int status) {
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 7 || std::string_view(argv[5]) != "--") {
    std::fprintf(stderr, "usage: slow_link_relay RATE IN_FLIGHT SENT PID -- PROGRAM ARGS...\n");
    return 2;
  }
  const double bytesPerMs = std::atof(argv[1]) / 1000.0;
  const std::size_t inFlight = static_cast<std::size_t>(std::atol(argv[2]));
  const int sentFile = open(argv[3], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (bytesPerMs <= 0 || inFlight == 0 || sentFile < 0) {
    std::fprintf(stderr, "slow_link_relay: bad rate, size or file of what was sent\n");
    return 2;
  }
  // Caught before anyone knows the relay's pid.
  struct sigaction stall = {};
  stall.sa_handler = AskStall;
  sigemptyset(&stall.sa_mask);
  sigaction(SIGUSR1, &stall, nullptr);
  termios found{};
  winsize size{};
  const bool terminal = tcgetattr(STDIN_FILENO, &found) == 0;
  ioctl(STDIN_FILENO, TIOCGWINSZ, &size);
  int master = -1;
  const pid_t child = forkpty(&master, nullptr, terminal ? &found : nullptr, &size);
  if (child < 0) {
    std::perror("slow_link_relay: forkpty");
    return 2;
  }
  if (child == 0) {
    execv(argv[6], argv + 6);
    _exit(127);
  }
  Note(argv[4], std::to_string(child) + " " + std::to_string(getpid()) + "\n");
  const std::string heldNote = std::string(argv[4]) + ".held";
  if (terminal) {
    termios raw = found;
    cfmakeraw(&raw);
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  }

  std::string link;      // taken from the program, not yet at the terminal
  std::size_t sent = 0;  // bytes taken from the program so far
  PictureStringTracker strings;
  int intoString = 0;  // bytes taken of the picture string open now
  bool held = false;
  bool programOpen = true;
  int status = 0;
  bool ended = false;
  bool keysOpen = true;
  double allowance = 0;
  Clock::time_point last = Clock::now();
  while (programOpen || !link.empty()) {
    // The program's side is watched only while the link has room: a full
    // link leaves the program's writes waiting, as a slow line does.
    if (held && !ended && waitpid(child, &status, WNOHANG) == child) ended = true;
    const bool room = programOpen && link.size() < inFlight && (!held || ended);
    pollfd fds[2] = {{keysOpen ? STDIN_FILENO : -1, POLLIN, 0}, {room ? master : -1, POLLIN, 0}};
    const int timeout = link.empty() && !held ? -1 : kTickMs;
    if (poll(fds, 2, timeout) < 0 && errno != EINTR) break;
    char chunk[kChunk];
    if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      const ssize_t got = read(STDIN_FILENO, chunk, sizeof chunk);
      if (got > 0) {
        WriteBlocking(master, std::string_view(chunk, static_cast<std::size_t>(got)));
      } else if (got == 0 || errno != EINTR) {
        keysOpen = false;
      }
    }
    if ((fds[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      // Byte by byte while a stall is asked for, so as to stop inside a string.
      const std::size_t room =
          stallAsked != 0 && !held ? 1 : std::min(sizeof chunk, inFlight - link.size());
      const ssize_t got = read(master, chunk, room);
      if (got > 0) {
        link.append(chunk, static_cast<std::size_t>(got));
        WriteBlocking(sentFile, std::string_view(chunk, static_cast<std::size_t>(got)));
        sent += static_cast<std::size_t>(got);
        for (ssize_t at = 0; at < got; ++at) {
          strings.Track(std::string_view(chunk + at, 1));
          intoString = strings.open() ? intoString + 1 : 0;
        }
        if (stallAsked != 0 && !held && intoString >= kStallIntoString) {
          held = true;
          Note(heldNote, std::to_string(sent) + "\n");
        }
      } else if (got == 0 || errno != EINTR) {
        programOpen = false;  // EIO: the program and all it started are gone
      }
    }
    const Clock::time_point now = Clock::now();
    const double elapsedMs = std::chrono::duration<double, std::milli>(now - last).count();
    last = now;
    // A few ticks' worth at most, so an idle link sends no burst afterwards.
    allowance =
        link.empty() ? 0 : std::min(allowance + elapsedMs * bytesPerMs, bytesPerMs * 4 * kTickMs);
    const std::size_t send = std::min(link.size(), static_cast<std::size_t>(allowance));
    if (send > 0) {
      WriteBlocking(STDOUT_FILENO, std::string_view(link).substr(0, send));
      link.erase(0, send);
      allowance -= static_cast<double>(send);
    }
  }
  while (!ended && waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (terminal) tcsetattr(STDIN_FILENO, TCSADRAIN, &found);
  close(sentFile);
  return ShellStatus(status);
}
