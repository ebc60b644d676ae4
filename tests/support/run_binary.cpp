/*
 * Runs a program to its end and returns its status with all it wrote. RunBinary builds the
 * arguments and the environment, spawns the child with its output on two pipes, lets Drain empty
 * them, and only then waits for the exit; waiting first could hang, as a child stops when a pipe
 * is full. ErrorLines runs the program once more through RunBinary to learn its usage text.
 * MakeTestDirectory gives a test a fresh directory named after it.
 */
#include "support/run_binary.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>

#include "support/exit_statuses.h"
#include "support/output_files.h"

extern char** environ;

namespace prismatollo::test {

namespace {

constexpr int kSpawnFailedStatus = 127;

std::string NameOf(const std::string& entry) {
  return entry.substr(0, entry.find('='));
}

// Drops inherited entries that are unset or about to be replaced, then appends the new ones; a
// name in both lists therefore ends up set.
std::vector<std::string> ChildEnvironment(const RunSettings& settings) {
  std::vector<std::string> names = settings.unsetEnv;
  for (const std::string& entry : settings.setEnv) names.push_back(NameOf(entry));
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    bool dropped = false;
    for (const std::string& name : names) dropped = dropped || NameOf(text) == name;
    if (!dropped) environment.push_back(text);
  }
  environment.insert(environment.end(), settings.setEnv.begin(), settings.setEnv.end());
  return environment;
}

// The pointers lead into `strings`, which must stay alive and unchanged until the spawn; the
// closing null marks the end of the list for the kernel.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& text : strings) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Reads both pipes until they close or the deadline passes.
bool Drain(int outFd, int errFd, RunResult& result,
           std::chrono::steady_clock::time_point deadline) {
  std::array<pollfd, 2> fds{{{outFd, POLLIN, 0}, {errFd, POLLIN, 0}}};
  std::array<std::string*, 2> sinks{&result.out, &result.err};
  std::array<char, 4096> chunk{};
  int open = 2;
  while (open > 0) {
    // Worked out anew in each round, so many small reads or interruptions cannot stretch the total
    // time. Less than a millisecond left counts as over.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    const int ready = ::poll(fds.data(), fds.size(), static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    for (std::size_t i = 0; i < fds.size(); ++i) {
      // poll passes over negative descriptors, which is how a finished pipe is taken out of the
      // set. A hang-up also sets `revents`, and the read then returns 0 once the remaining data is
      // consumed.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t got = ::read(fds[i].fd, chunk.data(), chunk.size());
      if (got > 0) {
        sinks[i]->append(chunk.data(), static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        // End of file or a real error ends this pipe; an interrupted read is left for the next
        // round.
        fds[i].fd = -1;
        --open;
      }
    }
  }
  return true;
}

}  // namespace

RunResult RunBinary(const std::string& program, const std::vector<std::string>& args,
                    const RunSettings& settings) {
  RunResult result;
  int outPipe[2];
  int errPipe[2];
  // Close-on-exec keeps the original pipe ends out of the program; the dup2 copies on 1 and 2 do
  // not carry the flag and remain.
  if (::pipe2(outPipe, O_CLOEXEC) != 0) {
    result.err = std::string("pipe: ") + std::strerror(errno);
    return result;
  }
  if (::pipe2(errPipe, O_CLOEXEC) != 0) {
    result.err = std::string("pipe: ") + std::strerror(errno);
    ::close(outPipe[0]);
    ::close(outPipe[1]);
    return result;
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);
  if (!settings.workingDir.empty()) {
    posix_spawn_file_actions_addchdir_np(&actions, settings.workingDir.c_str());
  }

  // The string vectors are named variables because `argv` and `envp` point into them until the
  // spawn is done.
  std::vector<std::string> argvStrings{program};
  argvStrings.insert(argvStrings.end(), args.begin(), args.end());
  std::vector<char*> argv = Pointers(argvStrings);
  std::vector<std::string> envStrings = ChildEnvironment(settings);
  std::vector<char*> envp = Pointers(envStrings);

  pid_t pid = -1;
  const int spawnError =
      ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  // The write ends are closed right after this: while the test held them, Drain would never see
  // the end of either pipe.
  posix_spawn_file_actions_destroy(&actions);
  ::close(outPipe[1]);
  ::close(errPipe[1]);
  if (spawnError != 0) {
    ::close(outPipe[0]);
    ::close(errPipe[0]);
    // The status a shell gives for a command it cannot find.
    result.exitStatus = kSpawnFailedStatus;
    result.err = "cannot run " + program + ": " + std::strerror(spawnError);
    return result;
  }

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(settings.timeoutS);
  // On a timeout the output read so far is kept, and the kill lets the waitpid below return; the
  // status is then usually 128 + 9 = 137.
  if (!Drain(outPipe[0], errPipe[0], result, deadline)) {
    result.timedOut = true;
    ::kill(pid, SIGKILL);
  }
  ::close(outPipe[0]);
  ::close(errPipe[0]);

  int status = 0;
  // Interrupted waits are repeated, so that the child is collected and `status` is filled in.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) {
    result.exitStatus = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.exitStatus = kSignalStatusBase + WTERMSIG(status);
  }
  return result;
}

std::string MakeTestDirectory(const std::string& prefix) {
  std::string name = "prismatollo-" + prefix;
  // Outside a running test there is no test info, and the name is just the prefix.
  if (const auto* test = ::testing::UnitTest::GetInstance()->current_test_info()) {
    name += std::string("-") + test->name();
  }
  // A parameterised test's name holds slashes: one directory, not a path.
  std::replace(name.begin(), name.end(), '/', '_');
  // A file name has at most 255 bytes; long test names are cut to fit.
  constexpr std::size_t kLongestName = 120;
  // Cut before the suffix is added, because mkdtemp needs the six X at the very end.
  if (name.size() > kLongestName) name.resize(kLongestName);
  std::string path = (std::filesystem::temp_directory_path() / (name + "-XXXXXX")).string();
  // mkdtemp writes the chosen letters into `path` itself, so the same string is returned.
  if (::mkdtemp(path.data()) == nullptr) {
    // Never hand back a shared folder: the caller removes what it gets.
    std::fprintf(stderr, "cannot make a directory %s: %s\n", path.c_str(), std::strerror(errno));
    std::abort();
  }
  return path;
}

std::vector<std::string> ErrorLines(const std::string& program, const std::string& err) {
  static std::map<std::string, std::string> usages;  // by program: its --help is asked once
  auto known = usages.find(program);
  if (known == usages.end()) {
    const std::string help = RunBinary(program, {"--help"}).out;
    // The usage is the help text up to its first blank line, or all of it if there is none.
    known = usages.emplace(program, help.substr(0, help.find("\n\n"))).first;
  }
  const std::string& usage = known->second;
  std::string oneLine;
  for (std::size_t at = 0; at < usage.size(); ++at) {
    if (usage[at] != '\n') {
      oneLine += usage[at];
      continue;
    }
    // A line end and the indentation after it become one blank: "a [x]\n    [y]" turns into "a [x]
    // [y]".
    oneLine += ' ';
    while (at + 1 < usage.size() && usage[at + 1] == ' ') ++at;
  }
  std::string joined = err;
  // An empty usage would match at position 0, so it counts as not found.
  const std::size_t at = usage.empty() ? std::string::npos : joined.find(usage);
  // The usage now takes up one line of the result however it was wrapped, so tests can count and
  // index the lines around it.
  if (at != std::string::npos) joined.replace(at, usage.size(), oneLine);
  return Lines(joined);
}

}  // namespace prismatollo::test
