// The terminal session on a pseudo-terminal of the test's own, in a child
// process: what the terminal is sent when the session gives it back after
// a frame was cut short.
#include "host/terminal/terminal_session.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>

#include "host/terminal/terminal_output.h"

namespace prismatollo {
namespace {

constexpr char kLeave[] = "\x1B[?1049l";

// Everything the terminal was sent, to its end.
std::string ReadToTheEnd(int master) {
  std::string got;
  for (;;) {
    pollfd readable{master, POLLIN, 0};
    if (poll(&readable, 1, 10000) <= 0) return got;
    char chunk[4096];
    const ssize_t count = read(master, chunk, sizeof chunk);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return got;  // EIO: the child and its terminal are gone
    got.append(chunk, static_cast<std::size_t>(count));
  }
}

// A picture (a kitty string of 8000 bytes, closed) and text after it go
// out in one frame that the terminal does not read; the frame is cut short
// and the terminal given back. What the terminal had not read is dropped,
// except what its side of the pseudo-terminal already held: the start of
// the picture. The leave sequence must not land inside it.
TEST(TerminalSessionGiveBack, OutputDroppedInsideAClosedPictureLeavesNoPictureOpen) {
  winsize size{30, 80, 0, 0};
  int master = -1;
  const pid_t child = forkpty(&master, nullptr, nullptr, &size);
  ASSERT_GE(child, 0);
  if (child == 0) {
    TerminalSession session;
    std::string error;
    if (!session.Enter(error)) _exit(2);
    const std::string frame =
        "\x1B_Ga=T,f=24;" + std::string(8000, 'A') + "\x1B\\" + std::string(2000, 'x');
    // All of the picture written, its terminator too: nothing is open now.
    if (!session.WriteAll(frame, 10'000'000)) _exit(3);
    session.NoteFrameCut(true);  // as if more of the frame were waiting
    usleep(200000);              // the terminal's side takes in what it holds
    session.Leave();
    _exit(0);
  }
  // Nothing is read until the session has given the terminal back.
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  const std::string sent = ReadToTheEnd(master);
  close(master);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  const std::size_t left = sent.rfind(kLeave);
  ASSERT_NE(left, std::string::npos);
  // The frame was dropped: the terminal got the picture's start, not its end.
  ASSERT_LT(left, 8000u) << "nothing was dropped";
  ASSERT_NE(sent.find("\x1B_G"), std::string::npos);
  PictureStringTracker terminal;
  terminal.Track(std::string_view(sent).substr(0, left));
  EXPECT_FALSE(terminal.open()) << "the leave sequence went into the picture";
}

}  // namespace
}  // namespace prismatollo
