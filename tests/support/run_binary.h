// Runs a program as a user would from a shell, but without one: given
// arguments, no standard input, and its outputs and exit status collected.
#pragma once

#include <string>
#include <vector>

namespace prismatollo::test {

struct RunResult {
  int exitStatus = -1;  // the exit code, or 128 + signal when it was killed
  std::string out;      // standard output
  std::string err;      // standard error
  bool timedOut = false;
};

struct RunSettings {
  std::string workingDir;             // empty: the test's own
  std::vector<std::string> unsetEnv;  // variables removed from the environment
  std::vector<std::string> setEnv;    // "NAME=value" entries added or replaced
  int timeoutS = 120;                 // a hung program is killed after this
};

// Runs `program` with `args` (not including argv[0]).
RunResult RunBinary(const std::string& program, const std::vector<std::string>& args,
                    const RunSettings& settings = {});

// A new, empty directory under the temporary directory, named after the
// running test and unique to this process, so parallel runs never meet.
std::string MakeTestDirectory(const std::string& prefix);

// The lines of what `program` wrote on standard error after a command-line
// error, the usage text that follows the error (the start of `program
// --help`, wrapped over several lines) counted as one line with single
// blanks: {"prismatollo: ...", "Usage: prismatollo [--host ...] ... [--version]"}.
std::vector<std::string> ErrorLines(const std::string& program, const std::string& err);

#ifdef PRISMATOLLO_BINARY
// Runs the built prismatollo.
inline RunResult RunPrismatollo(const std::vector<std::string>& args,
                                const RunSettings& settings = {}) {
  return RunBinary(PRISMATOLLO_BINARY, args, settings);
}

inline std::vector<std::string> ErrorLines(const std::string& err) {
  return ErrorLines(PRISMATOLLO_BINARY, err);
}
#endif

}  // namespace prismatollo::test
