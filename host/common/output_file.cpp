#include "host/common/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "host/common/signals.h"

namespace prismatollo {

namespace {

constexpr mode_t kOutputPermissions = 0666;  // less the umask, as any new file
constexpr int kTemporaryNameAttempts = 100;

std::string Reason(int error) {
  return std::strerror(error != 0 ? error : EIO);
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

}  // namespace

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

int CreateRegularFileBeside(const std::string& path, std::string& temporary, std::string& error) {
  const std::string where = "cannot write " + path + ": ";
  struct stat target = {};
  if (stat(path.c_str(), &target) == 0 && !S_ISREG(target.st_mode)) {
    error = where + (S_ISDIR(target.st_mode) ? Reason(EISDIR) : "not a regular file");
    return -1;
  }
  const int fd = CreateFileBeside(path, temporary);
  if (fd < 0) error = where + Reason(errno);
  return fd;
}

OutputFile::~OutputFile() {
  Discard();
}

bool OutputFile::Open(const std::string& path, std::string& error) {
  Discard();
  name_ = path;
  path_ = path;
  const std::string where = "cannot write " + path + ": ";
  const std::string target = ResolvedTarget(path);
  struct stat found = {};
  const bool exists = stat(target.c_str(), &found) == 0;
  int fd = -1;
  if (exists && !S_ISREG(found.st_mode)) {
    if (S_ISDIR(found.st_mode)) {
      error = where + Reason(EISDIR);
      return false;
    }
    // A FIFO waits here for its reader: nothing else can see a stop now.
    StopAtOnce stopAtOnce;
    fd = open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
  } else {
    fd = CreateFileBeside(target, temporary_);
    if (fd >= 0) {
      path_ = target;
      // A file put in place of another keeps the other's permissions.
      if (exists) fchmod(fd, found.st_mode & 07777);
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
  if (file_ == nullptr) return false;
  if (writeErrno == 0 && (std::fflush(file_) != 0 || std::ferror(file_) != 0))
    writeErrno = errno != 0 ? errno : EIO;
  if (std::fclose(file_) != 0 && writeErrno == 0) writeErrno = errno != 0 ? errno : EIO;
  file_ = nullptr;
  if (writeErrno == 0 && !temporary_.empty() && rename(temporary_.c_str(), path_.c_str()) != 0)
    writeErrno = errno;
  if (writeErrno == 0) {
    temporary_.clear();
    return true;
  }
  error = "cannot write " + name_ + ": " + Reason(writeErrno);
  Discard();
  return false;
}

void OutputFile::Discard() {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
  if (!temporary_.empty()) unlink(temporary_.c_str());
  temporary_.clear();
}

}  // namespace prismatollo
