/*
 * Passes the server the write end of a pipe and reads the display number it writes there, up to
 * the newline.
 */
#include "support/xvfb.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace prismatollo::test {

std::string StartXvfb(const std::vector<std::string>& args, const XvfbStart& start) {
  constexpr int kDisplayFd = 3;
  constexpr int kNameWaitMs = 20000;
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return {};
  std::vector<std::string> all = {"-displayfd", std::to_string(kDisplayFd)};
  all.insert(all.end(), args.begin(), args.end());
  const bool started = start(all, ends[1], kDisplayFd);
  // While the test held its own copy, a server that died could never give end of file, only the
  // timeout.
  close(ends[1]);
  std::string number;
  pollfd ready{ends[0], POLLIN, 0};
  char byte = 0;
  while (started && poll(&ready, 1, kNameWaitMs) > 0 && read(ends[0], &byte, 1) == 1 &&
         byte != '\n') {
    number += byte;
  }
  close(ends[0]);
  return number.empty() ? "" : ":" + number;
}

}  // namespace prismatollo::test
