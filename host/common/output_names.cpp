/*
 * Finds two outputs of a run that would land in one file, and words the complaint. FindClash
 * resolves names through a Resolver, to a device and inode when something is there and to an
 * absolute path when nothing is, and compares each result with the non-shot outputs listed before
 * it. DescribeClash takes the indexes found, so it must be given the same list.
 */
#include "host/common/output_names.h"

#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <unordered_map>
#include <vector>

#include "host/common/key_script.h"

namespace prismatollo {

namespace {

// What a name comes to: the file it names when there is one, else the
// path it would be created at.
struct Resolved {
  bool exists = false;
  bool regular = false;
  dev_t device = 0;
  ino_t inode = 0;
  bool pathKnown = false;
  std::filesystem::path path;
};

// Resolves names, keeping the folders it has resolved: the shots of a long
// script mostly go to one folder.
class Resolver {
 public:
  Resolved Resolve(const std::string& name) {
    namespace fs = std::filesystem;
    Resolved resolved;
    struct stat status = {};
    if (stat(name.c_str(), &status) == 0) {
      resolved.exists = true;
      resolved.regular = S_ISREG(status.st_mode);
      resolved.device = status.st_dev;
      resolved.inode = status.st_ino;
      return resolved;
    }
    const fs::path path(name);
    const fs::path file = path.filename();
    std::error_code error;
    // A name such as "out/" or ".." has no plain last part to put after a folder, so the whole
    // path is resolved at once.
    if (file.empty() || file == "." || file == "..") {
      resolved.path = fs::weakly_canonical(fs::absolute(path, error), error);
    } else {
      resolved.path = Folder(path.parent_path().string(), error) / file;
    }
    resolved.pathKnown = !error;
    return resolved;
  }

 private:
  const std::filesystem::path& Folder(const std::string& folder, std::error_code& error) {
    namespace fs = std::filesystem;
    auto known = folders_.find(folder);
    if (known == folders_.end()) {
      fs::path resolved =
          fs::weakly_canonical(fs::absolute(folder.empty() ? "." : folder, error), error);
      // A failure is not kept, so the next name in that folder tries again.
      if (error) return empty_;
      known = folders_.emplace(folder, std::move(resolved)).first;
    }
    return known->second;
  }

  std::unordered_map<std::string, std::filesystem::path> folders_;
  std::filesystem::path empty_;
};

// Devices and FIFOs are written through, never overwritten.
bool Same(const Resolved& first, const Resolved& second) {
  // A name that leads to something cannot match one that leads to nothing. Device and inode also
  // catch hard links and symbolic links, whose paths differ.
  if (first.exists || second.exists) {
    return first.exists && second.exists && first.device == second.device &&
           first.inode == second.inode && first.regular;
  }
  // With neither file there yet, "a.png" and "./a.png" both become the current folder followed by
  // "a.png", and match.
  return first.pathKnown && second.pathKnown && first.path == second.path;
}

}  // namespace

std::optional<OutputClash> FindClash(std::span<const NamedOutput> outputs) {
  Resolver resolver;
  std::vector<Resolved> resolved(outputs.size());
  std::set<std::string_view> shotsSeen;  // a script may take many shots of one name
  std::vector<std::size_t> others;       // the outputs that are not shots
  for (std::size_t second = 0; second < outputs.size(); ++second) {
    const NamedOutput& output = outputs[second];
    const bool shot = output.kind == NamedOutput::Kind::Shot;
    // A shot is checked only against what `others` already holds, so those outputs must come first
    // in the list. A repeated name can be skipped because its first check found no clash. Skipped
    // entries stay unresolved but are never read, since `others` holds no shots.
    if (shot && (others.empty() || !shotsSeen.insert(output.path).second)) continue;
    resolved[second] = resolver.Resolve(output.path);
    for (std::size_t first : others) {
      if (Same(resolved[first], resolved[second])) return OutputClash{first, second};
    }
    if (!shot) others.push_back(second);
  }
  return std::nullopt;
}

std::string DescribeClash(std::span<const NamedOutput> outputs, const OutputClash& clash) {
  const NamedOutput& first = outputs[clash.first];
  const NamedOutput& second = outputs[clash.second];
  const std::string consequence = first.kind == NamedOutput::Kind::Printout
                                      ? "the printout would be overwritten"
                                      : "one would overwrite the other";
  const std::string named = " name the same file " + Quoted(first.path, kShownValueBytes) + "; ";
  // A script item leads the message so that its place stands at the start of the line.
  if (!second.place.empty()) {
    return second.place + ": " + second.what + " and " + first.what + named + consequence;
  }
  return first.what + " and " + second.what + named + consequence;
}

}  // namespace prismatollo
