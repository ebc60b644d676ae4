// The files a run writes, by the names the command line and the key script
// give them: two that name the same file would overwrite each other.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>

namespace prismatollo {

struct NamedOutput {
  std::string place;  // where a script item stands ("keys.txt:12"), or empty
  std::string what;   // "--gif", "shot:a.png"
  std::string path;
  // A printout is appended to from run to run; the others are replaced.
  enum class Kind { Printout, Written, Shot } kind = Kind::Written;
};

// Two outputs, by their index, that name one file.
struct OutputClash {
  std::size_t first = 0;
  std::size_t second = 0;
};

// The first two of `outputs` that name the same file: the same path once
// resolved, or the same file under another name (devices and FIFOs are
// written through, never overwritten, so any number may name one). The shots of a
// script may take one file again and again, as the script says; they must
// only not name a file another output writes, which comes before them.
std::optional<OutputClash> FindClash(std::span<const NamedOutput> outputs);

// "--printer and --gif name the same file "p.txt"; the printout would be
// overwritten", in one line; a script item's place comes first.
std::string DescribeClash(std::span<const NamedOutput> outputs, const OutputClash& clash);

}  // namespace prismatollo
