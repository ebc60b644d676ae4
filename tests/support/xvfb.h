// A private X server (Xvfb) for a test: the server picks a free display
// itself and names it on a pipe, so tests running side by side never meet.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace prismatollo::test {

inline constexpr const char* kXvfb = "/usr/bin/Xvfb";

// Starts the server through `start`, which gets Xvfb's whole argument list
// (`args` and the display's pick) and a descriptor that the server must
// find as `passAs`, and returns false when it cannot start it. The test
// keeps the process in its own kind of child. Returns the display (":N"),
// or empty when the server named none within 20 s.
using XvfbStart = std::function<bool(const std::vector<std::string>& args, int passFd, int passAs)>;
std::string StartXvfb(const std::vector<std::string>& args, const XvfbStart& start);

}  // namespace prismatollo::test
