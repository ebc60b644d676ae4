#include "host/common/frame_pacer.h"

#include <algorithm>

namespace prismatollo {

namespace {

// A picture inside a short wait needs this much room beyond its own cost,
// so that a Delay does not run long.
constexpr std::int64_t kMarginUs = 500;
// A picture kept back by short waits for this many periods is shown anyway.
constexpr int kStalePeriods = 3;
// The cost forgets a sixteenth of itself at each picture.
constexpr std::int64_t kCostDecay = 16;

}  // namespace

std::int64_t FramePacer::NextTime(std::int64_t nowUs, std::int64_t deadlineUs) const {
  const std::int64_t due = std::max(nextUs_, nowUs);
  const bool stale = nowUs - lastUs_ >= kStalePeriods * periodUs_;
  if (!stale && deadlineUs != kNoTime && deadlineUs - due < costUs_ + kMarginUs) return kNoTime;
  return due;
}

void FramePacer::Shown(std::int64_t beginUs, std::int64_t endUs) {
  costUs_ = std::max(endUs - beginUs, costUs_ - costUs_ / kCostDecay);
  lastUs_ = beginUs;
  nextUs_ = beginUs + periodUs_;
}

}  // namespace prismatollo
