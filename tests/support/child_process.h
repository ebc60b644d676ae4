// A program started by a test in surroundings a shell would not give it
// (closed descriptors, an ignored SIGCHLD), and watched while it runs: the
// system call it blocks in, whether it catches a signal, how it ended.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <initializer_list>
#include <string>
#include <vector>

namespace prismatollo::test {

struct ChildSettings {
  std::string workingDir;           // empty: the test's own
  std::vector<std::string> setEnv;  // "NAME=value" entries added or replaced
  std::vector<int> closedFds;       // descriptors 0-2 that the program finds closed
  std::string outFile;              // standard output, else /dev/null
  std::string errFile;              // standard error, else /dev/null
  bool ignoreSigchld = false;       // start with SIGCHLD ignored, as some parents leave it
  int passFd = -1;                  // a descriptor of the test handed on...
  int passAs = -1;                  // ...as this number
};

class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess();  // kills a child still running
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Starts `program` with `args`; false when it cannot be started.
  bool Start(const std::string& program, const std::vector<std::string>& args,
             const ChildSettings& settings = {});

  pid_t pid() const { return pid_; }
  void Signal(int signo) const;

  // Waits until the child blocks in one of `syscalls` (numbers from
  // <sys/syscall.h>); false when it ends first or the time runs out.
  bool WaitUntilBlockedIn(std::initializer_list<long> syscalls, std::chrono::seconds limit) const;

  // Waits until the child has a handler for `signo`.
  bool WaitUntilCatching(int signo, std::chrono::seconds limit) const;

  // The exit code, or 128 + the signal that killed it; -1 when it is still
  // running after `limit` (it is then killed).
  int Wait(std::chrono::seconds limit);

  // How long Wait took from the moment it was called.
  std::chrono::milliseconds waited() const { return waited_; }

 private:
  pid_t pid_ = -1;
  std::chrono::milliseconds waited_{0};
};

// What a test sees of process `pid` when something it waited for never
// came: its name, state and the call it waits in, and the same of each of
// its children ("gone" when it has ended), one line each.
std::string DescribeProcess(pid_t pid);

// Waits until `path` exists and is not empty; false when the time runs out.
bool WaitForFile(const std::string& path, std::chrono::seconds limit);

}  // namespace prismatollo::test
