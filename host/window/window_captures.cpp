/*
 * Chooses the folder for captures and reserves a new file name in it. NewPath creates an empty
 * file under the first free number of the day and registers it with RemoveAtExit; the caller then
 * settles that path with Keep, or gives it up with Release. Failures come back as one line of
 * text, not as exceptions.
 */
#include "host/window/window_captures.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <system_error>

#include "host/common/option_table.h"
#include "host/common/output_file.h"

namespace prismatollo {

namespace {

namespace fs = std::filesystem;

// Fits the three digits NewPath gives the counter.
constexpr int kMostCapturesADay = 999;
constexpr mode_t kCapturePermissions = 0666;  // less the umask, as any new file

// An unset variable and an empty one look the same to the callers.
std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// XDG_PICTURES_DIR from the environment, else XDG_PICTURES_DIR="$HOME/..."
// from user-dirs.dirs with $HOME put in; empty when neither says (or the
// file needs a HOME that is not set).
std::string XdgPicturesDir(const std::string& home) {
  const std::string given = Environment("XDG_PICTURES_DIR");
  if (given.starts_with('/')) return given;
  std::string config = Environment("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME is ignored like an unset one.
  if (!config.starts_with('/')) config = home.empty() ? "" : home + "/.config";
  if (config.empty()) return {};
  std::ifstream dirs(config + "/user-dirs.dirs");
  constexpr std::string_view kKey = "XDG_PICTURES_DIR=\"";
  for (std::string line; std::getline(dirs, line);) {
    if (!line.starts_with(kKey) || !line.ends_with('"')) continue;
    // The text between the quotes. When the line is the key alone, one quote passes both tests and
    // the length wraps round; substr then starts at the line's end and gives an empty value, which
    // the test for "/" passes over.
    std::string value = line.substr(kKey.size(), line.size() - kKey.size() - 1);
    if (value.starts_with("$HOME")) {
      if (home.empty()) continue;
      // 5 is the length of "$HOME": with a home of /home/u, "$HOME/Images" becomes /home/u/Images.
      value = home + value.substr(5);
    }
    if (value.starts_with('/')) return value;
  }
  return {};
}

std::string Today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char date[16];
  std::strftime(date, sizeof date, "%Y-%m-%d", &local);
  return date;
}

}  // namespace

// Empty when no absolute folder can be found, which NewPath turns into an error.
std::string DefaultCaptureDir() {
  const std::string home = Environment("HOME");
  std::string pictures = XdgPicturesDir(home);
  if (pictures.empty() && home.starts_with('/')) pictures = home + "/Pictures";
  return pictures.empty() ? "" : pictures + "/Prismatollo";
}

// makeIfMissing_ records whether the folder was left unnamed, before the default fills dir_ in. It
// reads dir_, so dir_ has to be declared ahead of it.
CaptureFolder::CaptureFolder(std::string dir) : dir_(std::move(dir)), makeIfMissing_(dir_.empty()) {
  if (makeIfMissing_) dir_ = DefaultCaptureDir();
}

bool CaptureFolder::NewPath(const char* extension, std::string& path, std::string& error) {
  if (dir_.empty()) {
    // Never a folder at the file system's root for want of a home.
    error = "cannot save a capture: HOME is not set (name a folder with " +
            NameOf(Opt::CaptureDir) + ")";
    return false;
  }
  std::error_code failure;
  // Only the default folder is created; one the user named must exist. A failure here is not
  // checked, since the stat below finds the folder missing and reports it.
  if (makeIfMissing_) fs::create_directories(dir_, failure);
  struct stat found = {};
  if (stat(dir_.c_str(), &found) != 0) {
    error = "cannot save a capture in " + dir_ + ": " +
            (errno == ENOENT ? std::string("no such folder") : std::strerror(errno));
    return false;
  }
  if (!S_ISDIR(found.st_mode)) {
    error = "cannot save a capture in " + dir_ + ": not a folder";
    return false;
  }
  const std::string stem = dir_ + "/prismatollo-" + Today() + "-";
  // Counting restarts at 1 on each call, so a number freed by Release or by deleting a file is
  // used again.
  for (int counter = 1; counter <= kMostCapturesADay; ++counter) {
    char number[8];
    std::snprintf(number, sizeof number, "%03d", counter);
    path = stem + number + "." + extension;
    // Taken by creating it: another window (or program) that picks the
    // same moment moves on to the next counter, and never replaces it.
    const int fd =
        open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, kCapturePermissions);
    if (fd >= 0) {
      close(fd);
      RemoveAtExit(path);
      return true;
    }
    // Only a name already taken is worth another try; a full disk or a missing permission would
    // fail for the other numbers too.
    if (errno != EEXIST) {
      error = "cannot save a capture in " + dir_ + ": " + std::strerror(errno);
      return false;
    }
  }
  error = "cannot save a capture in " + dir_ + ": " + std::to_string(kMostCapturesADay) +
          " captures today already";
  return false;
}

void CaptureFolder::Keep(const std::string& path) {
  KeepAtExit(path);
}

// Deletes the reserved file, then settles the path through the same call as Keep.
void CaptureFolder::Release(const std::string& path) {
  unlink(path.c_str());
  KeepAtExit(path);
}

}  // namespace prismatollo
