#include "host/common/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "host/common/signals.h"

namespace prismatollo {

namespace {

constexpr mode_t kOutputPermissions = 0666;  // less the umask, as any new file
constexpr int kTemporaryNameAttempts = 100;
constexpr mode_t kPermissionBits = 07777;

std::string Reason(int error) {
  return std::strerror(error != 0 ? error : EIO);
}

int LastError() {
  return errno != 0 ? errno : EIO;
}

// The file a symbolic link leads to, so the link itself stays; the path
// itself otherwise.
std::string ResolvedTarget(const std::string& path) {
  struct stat link = {};
  if (lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return path;
  char resolved[PATH_MAX];
  if (realpath(path.c_str(), resolved) == nullptr) return path;
  return resolved;
}

// A new file beside `target` that it can be written whole under, named
// TARGET.part-PID-N and created exclusively, so that nothing already at
// that name (a symbolic link, another run's file) is ever opened: its
// descriptor (`temporary` names it), or -1 with errno set and `temporary`
// empty.
int CreateFileBeside(const std::string& target, std::string& temporary) {
  int fd = -1;
  for (int attempt = 0; attempt < kTemporaryNameAttempts && fd < 0; ++attempt) {
    temporary = target + ".part-" + std::to_string(getpid()) + "-" + std::to_string(attempt);
    fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY,
              kOutputPermissions);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) temporary.clear();
  return fd;
}

// The files to remove at exit, and the handler that does it, installed
// with the first of them.
struct ExitRemovals {
  std::mutex lock;
  std::vector<std::string> paths;
};

ExitRemovals& Removals() {
  static ExitRemovals removals;
  return removals;
}

void RemoveLeftFiles() {
  ExitRemovals& removals = Removals();
  const std::lock_guard<std::mutex> hold(removals.lock);
  for (const std::string& path : removals.paths) unlink(path.c_str());
  removals.paths.clear();
}

}  // namespace

std::string CannotWrite(const std::string& path, int errorNumber) {
  return "cannot write " + path + ": " + Reason(errorNumber);
}

void RemoveAtExit(const std::string& path) {
  ExitRemovals& removals = Removals();
  static const bool installed = std::atexit(&RemoveLeftFiles) == 0;
  (void)installed;
  const std::lock_guard<std::mutex> hold(removals.lock);
  removals.paths.push_back(path);
}

void KeepAtExit(const std::string& path) {
  ExitRemovals& removals = Removals();
  const std::lock_guard<std::mutex> hold(removals.lock);
  const auto found = std::find(removals.paths.begin(), removals.paths.end(), path);
  if (found != removals.paths.end()) removals.paths.erase(found);
}

OutputFile::~OutputFile() {
  Discard();
}

bool OutputFile::Open(const std::string& path, std::string& error, OutputTarget target) {
  Discard();
  name_ = path;
  const std::string where = "cannot write " + path + ": ";
  path_ = target == OutputTarget::FileOrDevice ? ResolvedTarget(path) : path;
  struct stat found = {};
  const bool exists = stat(path_.c_str(), &found) == 0;
  int fd = -1;
  if (exists && !S_ISREG(found.st_mode)) {
    if (S_ISDIR(found.st_mode) || target == OutputTarget::RegularFile) {
      error = where + (S_ISDIR(found.st_mode) ? Reason(EISDIR) : "not a regular file");
      return false;
    }
    // A FIFO waits here for its reader: nothing else can see a stop now.
    StopAtOnce stopAtOnce;
    fd = open(path_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
  } else {
    fd = CreateFileBeside(path_, temporary_);
    if (fd >= 0) {
      RemoveAtExit(temporary_);
      // A file put in place of another keeps the other's permissions.
      if (exists) fchmod(fd, found.st_mode & kPermissionBits);
    }
  }
  if (fd < 0) {
    error = where + Reason(errno);
    return false;
  }
  file_ = fdopen(fd, "wb");
  if (file_ == nullptr) {
    error = where + Reason(errno);
    close(fd);
    Discard();
    return false;
  }
  return true;
}

bool OutputFile::Commit(std::string& error, int writeErrno) {
  if (file_ == nullptr) {
    error = CannotWrite(name_, writeErrno);
    return false;
  }
  if (writeErrno == 0 && (std::fflush(file_) != 0 || std::ferror(file_) != 0))
    writeErrno = LastError();
  // Synced before the rename, so that the name never leads to a file
  // that a crash would leave short.
  if (writeErrno == 0 && !temporary_.empty() && fsync(fileno(file_)) != 0) writeErrno = LastError();
  if (std::fclose(file_) != 0 && writeErrno == 0) writeErrno = LastError();
  file_ = nullptr;
  if (writeErrno == 0 && !temporary_.empty() && rename(temporary_.c_str(), path_.c_str()) != 0)
    writeErrno = LastError();
  if (writeErrno == 0) {
    KeepAtExit(temporary_);
    temporary_.clear();
    return true;
  }
  error = CannotWrite(name_, writeErrno);
  Discard();
  return false;
}

void OutputFile::Discard() {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
  if (!temporary_.empty()) {
    unlink(temporary_.c_str());
    KeepAtExit(temporary_);
  }
  temporary_.clear();
}

}  // namespace prismatollo
