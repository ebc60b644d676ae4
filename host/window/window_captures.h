// Where the window's hotkey captures go and what they are called: a folder
// (--capture-dir, or a "Prismatollo" folder in the user's pictures) and
// names made of the date and a counter, so that nothing is overwritten.
#pragma once

#include <string>

namespace prismatollo {

// The pictures folder of the XDG user directories (XDG_PICTURES_DIR from the
// environment, else from $XDG_CONFIG_HOME/user-dirs.dirs), else ~/Pictures,
// with "Prismatollo" added; empty when there is no HOME to find it in.
std::string DefaultCaptureDir();

class CaptureFolder {
 public:
  // `dir` empty: the default folder, made when the first capture needs it.
  explicit CaptureFolder(std::string dir);

  // Reserves a path for a new capture with `extension` ("png"):
  // prismatollo-YYYY-MM-DD-NNN.EXT with the first counter no file has yet,
  // created (empty) there and then, so that no other run takes it. The
  // capture is written over it and then kept, or the name is released;
  // should the process end first, the reserved file goes. False, with a
  // one-line reason, when the folder cannot take it.
  bool NewPath(const char* extension, std::string& path, std::string& error);
  static void Keep(const std::string& path);
  static void Release(const std::string& path);

  const std::string& dir() const { return dir_; }

 private:
  std::string dir_;
  bool makeIfMissing_;
};

}  // namespace prismatollo
