// Recorded sessions: the keys as they reached the game, written as a key
// script that the headless host replays to the same screens.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "host/common/output_file.h"
#include "platform/keyboard.h"

namespace prismatollo {

// Writes a comment line, the clock and the pause count the run started
// with (clock:HH:MM:SS.hh count-us:N), then one line a key: the wait since
// the key before in whole milliseconds, and the key ("+804 2"). A key's
// time is rounded down to its millisecond, which never moves it into
// another hundredth of the clock, so a challenge seeded from the clock at a
// key draws the same colours when replayed. The file grows under a
// temporary name beside the target and is renamed into place by Close.
class KeyRecorder {
 public:
  KeyRecorder() = default;
  ~KeyRecorder();  // a recording that was never closed is thrown away
  KeyRecorder(const KeyRecorder&) = delete;
  KeyRecorder& operator=(const KeyRecorder&) = delete;

  // Starts a recording for `path` of a run whose clock started at
  // `clockHundredths` (time of day) with pause counts of `countUs`; false
  // with a one-line `error` when the file cannot be created.
  bool Open(const std::string& path, std::int64_t clockHundredths, std::int64_t countUs,
            std::string& error);

  // `key` reached the game `timeUs` microseconds into the run (never going
  // back). A key the script language has no item for is kept as a comment.
  void Record(const KeyString& key, std::int64_t timeUs);

  // Renames the whole recording into place; false with a one-line `error`
  // (and the target left as it was) when anything could not be written.
  bool Close(std::string& error);

  bool isOpen() const { return file_.isOpen(); }
  // A write failed; nothing more is written and Close says why.
  bool failed() const { return !failure_.empty(); }
  const std::string& failure() const { return failure_; }

 private:
  void WriteLine(const std::string& line);
  void Fail(int errorNumber);
  void Abandon();

  std::string path_;
  OutputFile file_;
  std::string failure_;
  std::int64_t lastMs_ = 0;
};

}  // namespace prismatollo
