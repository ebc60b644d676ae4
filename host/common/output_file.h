// A file that a run writes whole, such as a screenshot, a recording or the
// window's remembered settings.
#pragma once

#include <cstdio>
#include <string>

namespace prismatollo {

// What may stand at an output's path besides a regular file.
enum class OutputTarget {
  // A device or a FIFO there is written directly (a screenshot to
  // /dev/stdout); a symbolic link to a file keeps the link and replaces the
  // file it leads to.
  FileOrDevice,
  // Only ever a regular file, written whole: anything else there is
  // refused, and a symbolic link is replaced, never followed.
  RegularFile,
};

// A regular file (or a new one) is written under a fresh temporary name
// beside it, created exclusively, and renamed into place only once it is
// complete, so a write that fails (a full disk) leaves whatever was there
// before, and a file planted at the temporary name is never written
// through. A device or a FIFO is written directly; opening one that waits
// for a reader cannot hold back a stop signal. A temporary still there
// when the process exits (a lost X connection ends it from inside a
// library) is removed.
class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();  // an unfinished temporary file is removed
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // False, with `error` set to "cannot write PATH: reason", when it cannot
  // be opened.
  bool Open(const std::string& path, std::string& error,
            OutputTarget target = OutputTarget::FileOrDevice);
  std::FILE* file() const { return file_; }
  bool isOpen() const { return file_ != nullptr; }

  // Flushes, syncs and closes the file and puts it in place; false, with
  // `error` set, when any write failed. `writeErrno` is the errno of a
  // failure already seen, or 0.
  bool Commit(std::string& error, int writeErrno = 0);

  // Throws away what was written: the temporary goes, the target stays as
  // it was.
  void Discard();

 private:
  std::string name_;       // the path as given, for messages
  std::string path_;       // where the file belongs
  std::string temporary_;  // where it is written, or empty when directly
  std::FILE* file_ = nullptr;
};

// The message of a write to `path` that failed with `errorNumber` (0: an
// unknown input or output error): "cannot write PATH: reason".
std::string CannotWrite(const std::string& path, int errorNumber);

// A file that is removed should the process exit before it is kept: a
// temporary, or a name reserved for a capture not written yet. Safe to
// call from any thread.
void RemoveAtExit(const std::string& path);
void KeepAtExit(const std::string& path);

}  // namespace prismatollo
