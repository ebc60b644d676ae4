#include "host/window/window_captures.h"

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

namespace prismatollo {

namespace {

namespace fs = std::filesystem;

constexpr int kMostCapturesADay = 999;

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// XDG_PICTURES_DIR="$HOME/Pictures" from user-dirs.dirs, with $HOME put in;
// empty when the file does not say.
std::string XdgPicturesDir(const std::string& home) {
  std::string config = Environment("XDG_CONFIG_HOME");
  if (config.empty() && !home.empty()) config = home + "/.config";
  std::ifstream dirs(config + "/user-dirs.dirs");
  constexpr std::string_view kKey = "XDG_PICTURES_DIR=\"";
  for (std::string line; std::getline(dirs, line);) {
    if (!line.starts_with(kKey) || !line.ends_with('"')) continue;
    std::string value = line.substr(kKey.size(), line.size() - kKey.size() - 1);
    if (value.starts_with("$HOME")) value = home + value.substr(5);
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

std::string DefaultCaptureDir() {
  const std::string home = Environment("HOME");
  std::string pictures = XdgPicturesDir(home);
  if (pictures.empty()) pictures = home + "/Pictures";
  return pictures + "/Prismatollo";
}

CaptureFolder::CaptureFolder(std::string dir) : dir_(std::move(dir)), makeIfMissing_(dir_.empty()) {
  if (makeIfMissing_) dir_ = DefaultCaptureDir();
}

bool CaptureFolder::NewPath(const char* extension, std::string& path, std::string& error) {
  std::error_code failure;
  if (makeIfMissing_) fs::create_directories(dir_, failure);
  if (!fs::is_directory(dir_, failure)) {
    error = "cannot save a capture in " + dir_ + ": no such folder";
    return false;
  }
  if (access(dir_.c_str(), W_OK | X_OK) != 0) {
    error = "cannot save a capture in " + dir_ + ": " + std::strerror(errno);
    return false;
  }
  const std::string stem = dir_ + "/prismatollo-" + Today() + "-";
  for (int counter = 1; counter <= kMostCapturesADay; ++counter) {
    char number[8];
    std::snprintf(number, sizeof number, "%03d", counter);
    path = stem + number + "." + extension;
    if (!fs::exists(path, failure)) return true;
  }
  error = "cannot save a capture in " + dir_ + ": " + std::to_string(kMostCapturesADay) +
          " captures today already";
  return false;
}

}  // namespace prismatollo
