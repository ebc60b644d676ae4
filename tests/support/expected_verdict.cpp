/*
 * Picks the wording by the size of the difference, and its direction by the sign.
 */
#include "support/expected_verdict.h"

namespace prismatollo::test {

std::string ExpectedVerdictLine(const std::string& component, int difference) {
  constexpr int kClose = 10;  // a difference up to this far is "close"
  if (difference == 0) return "You did it!  " + component + " is a Perfect match!";
  // Ten is still close: 10 gives "only 10 too high", 11 gives "was too high".
  if (difference > kClose) return component + " was too high";
  // Only this wording ends in a full stop.
  if (difference < -kClose) return component + " was too low.";
  const int distance = difference > 0 ? difference : -difference;
  return "Close, " + component + " was only " + std::to_string(distance) +
         (difference > 0 ? " too high" : " too low");
}

}  // namespace prismatollo::test
