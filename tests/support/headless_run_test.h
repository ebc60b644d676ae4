// A test of the built program on the headless host, each run started in
// the test's own fresh directory, so that what it writes by a bare name
// lands there.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "support/run_binary.h"
#include "support/scratch_directory.h"

namespace prismatollo::test {

class HeadlessRunTest : public ScratchDirectoryTest {
 protected:
  explicit HeadlessRunTest(std::string prefix) : ScratchDirectoryTest(std::move(prefix)) {}

  // `prismatollo --host headless ARGS...` in the test's directory.
  RunResult Run(std::vector<std::string> args) const {
    args.insert(args.begin(), {"--host", "headless"});
    RunSettings settings;
    settings.workingDir = dir_.string();
    return RunPrismatollo(args, settings);
  }
};

}  // namespace prismatollo::test
