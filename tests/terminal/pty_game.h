// The game on a pseudo-terminal of the test's own, of any size it likes:
// what the game sends is read and counted, its question about the
// terminal answered as a chosen terminal answers it, keys typed into it.
#pragma once

#include <pty.h>
#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace prismatollo::test {

class PtyGame {
 public:
  // Runs the game with `--host terminal --mute` and `arguments` on a
  // pseudo-terminal of `size`, with `environment` ("NAME=value") added to
  // TERM=xterm-256color and COLORTERM=truecolor, TMUX unset. The device
  // attributes query is answered with `attributes`.
  PtyGame(winsize size, const std::vector<std::string>& arguments,
          const std::vector<std::string>& environment, std::string attributes);
  ~PtyGame();  // kills a game still running
  PtyGame(const PtyGame&) = delete;
  PtyGame& operator=(const PtyGame&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  // How many bytes were read so far, and they themselves.
  std::size_t bytesRead() const { return output_.size(); }
  const std::string& output() const { return output_; }

  // Reads until `marker` has come (in one read or across two); false when
  // the time runs out or the game ends first.
  bool ReadUntil(const std::string& marker, std::chrono::milliseconds limit);
  // Reads until nothing has come for `quiet`; false when the game ends.
  bool ReadUntilQuiet(std::chrono::milliseconds quiet, std::chrono::milliseconds limit);
  void Type(const std::string& keys);
  // The peak resident memory (VmHWM) in kB, -1 when unknown.
  long PeakMemoryKb() const;
  // Sends `signo` (none when 0), reads on until the game ends, and gives
  // its exit status, or 128 + the signal that killed it; -1 when it had to
  // be killed after `limit`.
  int End(int signo, std::chrono::milliseconds limit);

 private:
  // One read of what came within `waitMs`; false when the game is gone.
  bool ReadOnce(int waitMs, std::string& got);

  pid_t pid_ = -1;
  int master_ = -1;
  std::string attributes_;
  bool answered_ = false;
  std::string tail_;  // the last bytes read, for a marker split across reads
  std::string output_;
  int status_ = -1;
};

}  // namespace prismatollo::test
