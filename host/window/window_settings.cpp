#include "host/window/window_settings.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace prismatollo {

namespace {

namespace fs = std::filesystem;

// Larger than any screen the window will meet, smaller than what breaks.
constexpr int kLargestSide = 16384;
constexpr int kSmallestWidth = 320;
constexpr int kSmallestHeight = 240;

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
  std::error_code error;
  if (path.empty() || !fs::exists(path, error)) return settings;
  std::ifstream in(path);
  if (!in || !ParseSettings(in, settings)) {
    warning = "ignoring the damaged window settings in " + path;
    return {};
  }
  return settings;
}

bool SaveWindowSettings(const std::string& path, const WindowSettings& settings) {
  if (path.empty() || settings.width <= 0 || settings.height <= 0) return false;
  std::error_code error;
  fs::create_directories(fs::path(path).parent_path(), error);
  const std::string temporary = path + ".part";
  {
    std::ofstream out(temporary, std::ios::trunc);
    out << "size " << settings.width << 'x' << settings.height << '\n'
        << "fullscreen " << (settings.fullscreen ? "yes" : "no") << '\n';
    out.close();
    if (!out) {
      fs::remove(temporary, error);
      return false;
    }
  }
  fs::rename(temporary, path, error);
  const bool saved = !error;
  if (!saved) fs::remove(temporary, error);
  return saved;
}

}  // namespace prismatollo
