/*
 * Starts a program with fork and execve and then watches it by polling, through waitpid and the
 * text files under /proc. Start prepares the arguments and the environment before the fork;
 * BecomeProgram then sets up descriptors, directory and signals in the child. The waiting
 * functions look again every two milliseconds until they see what they want or the limit passes.
 * They share `pid_`, which is positive while a started child is still to be collected and goes
 * back to -1 once Wait has collected it, so that Signal and the destructor cannot hit a later
 * process with the same number.
 */
#include "support/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "support/exit_statuses.h"

extern char** environ;

namespace prismatollo::test {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
constexpr int kExecFailedStatus = 127;
constexpr auto kLookAgain = 2ms;  // between looks at a child's state

// In the child, between fork and exec: only async-signal-safe calls.
[[noreturn]] void BecomeProgram(const std::string& program, std::vector<char*>& argv,
                                std::vector<char*>& envp, const ChildSettings& settings) {
  // When open already lands on `fd`, nothing more is done: closing `opened` would then close the
  // very descriptor wanted. Otherwise the spare one is closed so that the program does not inherit
  // it.
  auto putOn = [](int fd, const std::string& path, int flags) {
    const int opened = open(path.empty() ? "/dev/null" : path.c_str(), flags, 0644);
    if (opened >= 0 && opened != fd) {
      dup2(opened, fd);
      close(opened);
    }
  };
  putOn(STDIN_FILENO, "", O_RDONLY);
  putOn(STDOUT_FILENO, settings.outFile, O_WRONLY | O_CREAT | O_TRUNC);
  putOn(STDERR_FILENO, settings.errFile, O_WRONLY | O_CREAT | O_TRUNC);
  // The order decides who wins: a passed descriptor may replace one of the standard three, and the
  // closing that follows has the last word.
  if (settings.passFd >= 0) dup2(settings.passFd, settings.passAs);
  for (int fd : settings.closedFds) close(fd);
  // Comes after the opens, so relative output paths count from the test's own directory, while a
  // relative `program` counts from the new one.
  if (!settings.workingDir.empty() && chdir(settings.workingDir.c_str()) != 0) {
    _exit(kExecFailedStatus);
  }
  // An ignored signal stays ignored across execve, so this is the disposition the program starts
  // with, whatever the test itself had set.
  struct sigaction action = {};
  action.sa_handler = settings.ignoreSigchld ? SIG_IGN : SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(SIGCHLD, &action, nullptr);
  // The signal mask also survives fork and execve; without this a signal blocked in the test would
  // stay blocked in the program.
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  execve(program.c_str(), argv.data(), envp.data());
  // Reached only when execve fails. _exit skips the exit handlers and the stdio buffers copied
  // from the test, which would otherwise run or be written twice.
  _exit(kExecFailedStatus);
}

// Gives an empty string when the process is gone or the file may not be read; callers rely on that
// instead of an error.
std::string ReadProcFile(pid_t pid, const char* name) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/" + name);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// What /proc/PID/stat says of a process: its name in parentheses, its
// state letter and its parent; none when it is gone.
struct ProcessStat {
  std::string name;
  char state = 0;
  pid_t parent = 0;
};

std::optional<ProcessStat> ReadStat(pid_t pid) {
  const std::string stat = ReadProcFile(pid, "stat");
  // For "42 (a) b) S 7 ..." the name becomes "(a) b)", parentheses kept, and the fields after it
  // give state S and parent 7.
  const std::size_t open = stat.find('(');
  const std::size_t close = stat.rfind(')');  // the name itself may hold one
  if (open == std::string::npos || close == std::string::npos || close < open) return {};
  ProcessStat found;
  found.name = stat.substr(open, close - open + 1);
  std::istringstream fields(stat.substr(close + 1));
  if (!(fields >> found.state >> found.parent)) return {};
  return found;
}

bool Alive(pid_t pid) {
  // Still running and not yet a zombie.
  const std::optional<ProcessStat> stat = ReadStat(pid);
  // A zombie keeps its entry in /proc until its parent collects it, so finding the entry is not
  // enough.
  return stat.has_value() && stat->state != 'Z';
}

// The children of `pid`, found by their parent in /proc.
std::vector<pid_t> ChildrenOf(pid_t pid) {
  std::vector<pid_t> children;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    // /proc also holds entries such as "self" and "meminfo"; only names made of digits are
    // processes.
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t other = static_cast<pid_t>(std::stol(name));
    const std::optional<ProcessStat> stat = ReadStat(other);
    if (stat.has_value() && stat->parent == pid) children.push_back(other);
  }
  return children;
}

std::string OneProcess(pid_t pid) {
  const std::optional<ProcessStat> stat = ReadStat(pid);
  if (!stat.has_value()) return std::to_string(pid) + ": gone";
  std::string syscall = ReadProcFile(pid, "syscall");
  // Keeps the call's number and drops its arguments; a text without a blank stays whole.
  syscall = syscall.substr(0, syscall.find(' '));
  const std::string status = ReadProcFile(pid, "status");
  const std::size_t threads = status.find("Threads:");
  std::string count = "?";
  if (threads != std::string::npos) {
    std::istringstream(status.substr(threads + std::strlen("Threads:"))) >> count;
  }
  return std::to_string(pid) + " " + stat->name + ": state " + stat->state + ", in " +
         ReadProcFile(pid, "wchan") + " (system call " + (syscall.empty() ? "?" : syscall) + "), " +
         count + " threads";
}

}  // namespace

std::string DescribeProcess(pid_t pid) {
  std::string text = OneProcess(pid) + "\n";
  for (const pid_t child : ChildrenOf(pid)) text += "  child " + OneProcess(child) + "\n";
  return text;
}

ChildProcess::~ChildProcess() {
  // A child not yet collected still holds its number, so the kill reaches the right process;
  // waitpid then keeps it from staying a zombie.
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

bool ChildProcess::Start(const std::string& program, const std::vector<std::string>& args,
                         const ChildSettings& settings) {
  // These strings own the characters that `argv` points into. The pointers are taken only once the
  // vector is full, since growing it could move them.
  std::vector<std::string> strings = {program};
  strings.insert(strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& text : strings) argv.push_back(text.data());
  argv.push_back(nullptr);
  auto nameOf = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    // An inherited entry whose name is set anew is left out, so the program never finds two values
    // for one name: "LANG=C" drops an inherited "LANG=en".
    bool replaced = false;
    for (const std::string& set : settings.setEnv)
      replaced = replaced || nameOf(set) == nameOf(*entry);
    if (!replaced) environment.emplace_back(*entry);
  }
  environment.insert(environment.end(), settings.setEnv.begin(), settings.setEnv.end());
  std::vector<char*> envp;
  for (std::string& text : environment) envp.push_back(text.data());
  envp.push_back(nullptr);
  pid_ = fork();
  if (pid_ == 0) BecomeProgram(program, argv, envp, settings);
  // Only a failed fork gives false here; a failed execve shows later, as status 127 from Wait.
  return pid_ > 0;
}

void ChildProcess::Signal(int signo) const {
  if (pid_ > 0) kill(pid_, signo);
}

bool ChildProcess::WaitUntilBlockedIn(std::initializer_list<long> syscalls,
                                      std::chrono::seconds limit) const {
  const auto deadline = Clock::now() + limit;
  while (Clock::now() < deadline && Alive(pid_)) {
    // The first field is the number of the call it sleeps in, or "running".
    std::istringstream fields(ReadProcFile(pid_, "syscall"));
    long number = -1;
    // "running" is no number, so the extraction fails and the child is looked at again.
    if (fields >> number) {
      for (long wanted : syscalls) {
        if (number == wanted) return true;
      }
    }
    std::this_thread::sleep_for(kLookAgain);
  }
  return false;
}

bool ChildProcess::WaitUntilCatching(int signo, std::chrono::seconds limit) const {
  const auto deadline = Clock::now() + limit;
  while (Clock::now() < deadline && Alive(pid_)) {
    std::istringstream status(ReadProcFile(pid_, "status"));
    std::string line;
    while (std::getline(status, line)) {
      if (!line.starts_with("SigCgt:")) continue;
      // The mask is hexadecimal, with signal n at bit n - 1: signal 15 is bit 14, the mask 4000.
      // The 7 skips "SigCgt:", and strtoull passes over the blank after it.
      const unsigned long long caught = std::strtoull(line.c_str() + 7, nullptr, 16);
      if ((caught >> (signo - 1)) & 1) return true;
    }
    std::this_thread::sleep_for(kLookAgain);
  }
  return false;
}

int ChildProcess::Wait(std::chrono::seconds limit) {
  const auto start = Clock::now();
  const auto deadline = start + limit;
  int status = 0;
  while (true) {
    const pid_t reaped = waitpid(pid_, &status, WNOHANG);
    if (reaped == pid_) break;
    if (reaped < 0 && errno != EINTR) return -1;
    // Asked after waitpid, so a child that has already ended is reported even with a limit of
    // zero.
    if (Clock::now() >= deadline) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
      return -1;
    }
    std::this_thread::sleep_for(kLookAgain);
  }
  // Set only when the child ended by itself or by a signal within the limit; a timeout leaves the
  // earlier value.
  waited_ = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
  pid_ = -1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // A child killed by signal 9 gives 128 + 9 = 137.
  if (WIFSIGNALED(status)) return kSignalStatusBase + WTERMSIG(status);
  return -1;
}

bool WaitForFile(const std::string& path, std::chrono::seconds limit) {
  const auto deadline = Clock::now() + limit;
  while (Clock::now() < deadline) {
    struct stat found = {};
    // A writer creates the file before it fills it, so existence alone would be too early; the
    // content may still be growing.
    if (stat(path.c_str(), &found) == 0 && found.st_size > 0) return true;
    std::this_thread::sleep_for(kLookAgain);
  }
  return false;
}

}  // namespace prismatollo::test
