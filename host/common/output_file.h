// A file that a run writes whole, such as a screenshot or a recording.
#pragma once

#include <cstdio>
#include <string>

namespace prismatollo {

// A regular file (or a new one) is written under a temporary name beside
// it and renamed into place only once it is complete, so a write that
// fails (a full disk) leaves whatever was there before. A device or a FIFO
// is written directly; opening one that waits for a reader cannot hold
// back a stop signal.
class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();  // an unfinished temporary file is removed
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // False, with `error` set to "cannot write PATH: reason", when it cannot
  // be opened.
  bool Open(const std::string& path, std::string& error);
  std::FILE* file() const { return file_; }

  // Flushes and closes the file and puts it in place; false, with `error`
  // set, when any write failed. `writeErrno` is the errno of a failure
  // already seen, or 0.
  bool Commit(std::string& error, int writeErrno = 0);

 private:
  void Discard();

  std::string name_;       // the path as given, for messages
  std::string path_;       // where the file belongs
  std::string temporary_;  // where it is written, or empty when directly
  std::FILE* file_ = nullptr;
};

// A new file beside `target` that it can be written whole under, named
// TARGET.part-PID-N: its descriptor (`temporary` names it), or -1 with errno
// set and `temporary` empty.
int CreateFileBeside(const std::string& target, std::string& temporary);

// The same for a file that is only ever written whole and renamed into
// place: a target that is there but not a regular file is refused. -1 with
// `error` set to "cannot write PATH: reason" when it cannot be made.
int CreateRegularFileBeside(const std::string& path, std::string& temporary, std::string& error);

}  // namespace prismatollo
