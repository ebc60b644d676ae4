// When a host that shows pictures on a real clock shows the next one: at
// most one a frame period, never so close to the end of a short wait that
// showing it would make the wait run long, and never held back for longer
// than a few periods by such waits. The window and the terminal share it.
#pragma once

#include <cstdint>

#include "platform/time_units.h"

namespace prismatollo {

class FramePacer {
 public:
  explicit FramePacer(std::int64_t periodUs) : periodUs_(periodUs) {}

  std::int64_t periodUs() const { return periodUs_; }
  void SetPeriod(std::int64_t periodUs) { periodUs_ = periodUs; }

  // When a picture waiting to be shown may be shown (at `nowUs` or later),
  // or kNoTime when there is no room for it before `deadlineUs` (kNoTime:
  // no deadline) and the next wait shows it.
  std::int64_t NextTime(std::int64_t nowUs, std::int64_t deadlineUs) const;

  // A picture was shown from `beginUs` to `endUs`: the cost of showing one
  // is the recent worst, forgotten slowly.
  void Shown(std::int64_t beginUs, std::int64_t endUs);

 private:
  std::int64_t periodUs_;
  std::int64_t nextUs_ = 0;
  std::int64_t lastUs_ = 0;
  std::int64_t costUs_ = 0;
};

}  // namespace prismatollo
