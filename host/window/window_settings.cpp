#include "host/window/window_settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <system_error>

#include "host/common/output_file.h"

namespace prismatollo {

namespace {

namespace fs = std::filesystem;

// Larger than any screen the window will meet, smaller than what breaks.
constexpr int kLargestSide = 16384;
constexpr int kSmallestWidth = 320;
constexpr int kSmallestHeight = 240;
// The file holds two short lines; anything much longer is not one of ours,
// and is never read (a huge file would hold up the window's opening).
constexpr off_t kLargestSettingsBytes = 256;

// Reads the whole file into `text` when it is a regular file of at most
// kLargestSettingsBytes: Read::Fine, Read::Missing, Read::Damaged (too
// long), or Read::Failed with `reason` set. Never blocks (a FIFO there),
// never follows a symbolic link.
enum class Read { Fine, Missing, Damaged, Failed };

Read ReadSmallFile(const std::string& path, std::string& text, std::string& reason) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return Read::Missing;
    reason = errno == ELOOP ? "a symbolic link, not a regular file" : std::strerror(errno);
    return Read::Failed;
  }
  Read result = Read::Fine;
  struct stat found = {};
  if (fstat(fd, &found) != 0) {
    reason = std::strerror(errno);
    result = Read::Failed;
  } else if (S_ISDIR(found.st_mode)) {
    reason = std::strerror(EISDIR);
    result = Read::Failed;
  } else if (!S_ISREG(found.st_mode)) {
    reason = "not a regular file";
    result = Read::Failed;
  } else if (found.st_size > kLargestSettingsBytes) {
    result = Read::Damaged;
  } else {
    char buffer[kLargestSettingsBytes + 1];
    std::size_t length = 0;
    while (length < sizeof buffer) {
      const ssize_t got = read(fd, buffer + length, sizeof buffer - length);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        reason = std::strerror(errno);
        result = Read::Failed;
        break;
      }
      if (got == 0) break;
      length += static_cast<std::size_t>(got);
    }
    // A file that grew while it was read is no more ours than a long one.
    if (result == Read::Fine && length > static_cast<std::size_t>(kLargestSettingsBytes)) {
      result = Read::Damaged;
    }
    text.assign(buffer, result == Read::Fine ? length : 0);
  }
  close(fd);
  return result;
}

bool ParseSettings(std::istream& in, WindowSettings& settings) {
  bool sawSize = false;
  bool sawFullscreen = false;
  for (std::string line; std::getline(in, line);) {
    if (line.empty()) continue;
    char cross = 0;
    std::string word;
    std::istringstream words(line);
    words >> word;
    if (word == "size" && !sawSize) {
      std::string rest;
      if (!(words >> settings.width >> cross >> settings.height) || cross != 'x' ||
          (words >> rest)) {
        return false;
      }
      if (settings.width < kSmallestWidth || settings.height < kSmallestHeight ||
          settings.width > kLargestSide || settings.height > kLargestSide) {
        return false;
      }
      sawSize = true;
    } else if (word == "fullscreen" && !sawFullscreen) {
      std::string value;
      std::string rest;
      if (!(words >> value) || (words >> rest) || (value != "yes" && value != "no")) return false;
      settings.fullscreen = value == "yes";
      sawFullscreen = true;
    } else {
      return false;
    }
  }
  return sawSize && sawFullscreen;
}

}  // namespace

std::string WindowSettingsPath() {
  const char* state = std::getenv("XDG_STATE_HOME");
  std::string dir;
  if (state != nullptr && *state == '/') {
    dir = state;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    dir = std::string(home) + "/.local/state";
  } else {
    return {};
  }
  return dir + "/prismatollo/window";
}

WindowSettings LoadWindowSettings(const std::string& path, std::string& warning) {
  WindowSettings settings;
  if (path.empty()) return settings;
  std::string text;
  std::string reason;
  switch (ReadSmallFile(path, text, reason)) {
    case Read::Missing:
      return settings;
    case Read::Failed:
      warning = "cannot read the window settings in " + path + ": " + reason;
      return settings;
    case Read::Damaged:
      break;
    case Read::Fine: {
      std::istringstream in(text);
      if (ParseSettings(in, settings)) return settings;
      break;
    }
  }
  warning = "ignoring the damaged window settings in " + path;
  return {};
}

bool SaveWindowSettings(const std::string& path, const WindowSettings& settings) {
  if (path.empty() || settings.width <= 0 || settings.height <= 0) return false;
  std::error_code failure;
  fs::create_directories(fs::path(path).parent_path(), failure);
  // A fresh temporary, created exclusively and renamed into place: nothing
  // planted beside the file is followed, and of two windows saving at once
  // the last one's settings stand whole.
  OutputFile out;
  std::string error;
  if (!out.Open(path, error, OutputTarget::RegularFile)) return false;
  std::fprintf(out.file(), "size %dx%d\nfullscreen %s\n", settings.width, settings.height,
               settings.fullscreen ? "yes" : "no");
  return out.Commit(error);
}

}  // namespace prismatollo
