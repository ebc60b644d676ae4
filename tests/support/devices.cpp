/*
 * Looks for the full device under /dev, then for a node already standing in `dir`, and only then
 * makes one there.
 */
#include "support/devices.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>

namespace prismatollo::test {

namespace {
constexpr unsigned kMemoryDevicesMajor = 1;  // the kernel's mem devices
constexpr unsigned kFullDeviceMinor = 7;
}  // namespace

std::string FullDevice(const std::string& dir) {
  namespace fs = std::filesystem;
  if (fs::is_character_file("/dev/full")) return "/dev/full";
  const std::string node = (fs::path(dir) / "full").string();
  if (fs::is_character_file(node)) return node;
  // Making a device node takes privileges, so an ordinary user commonly gets the empty string
  // here.
  if (mknod(node.c_str(), S_IFCHR | 0666, makedev(kMemoryDevicesMajor, kFullDeviceMinor)) != 0) {
    return {};
  }
  return node;
}

}  // namespace prismatollo::test
