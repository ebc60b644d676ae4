// A renderer's largest texture side as the scaling tests give it: large
// enough that no plan of theirs meets it.
#pragma once

namespace prismatollo::test {

inline constexpr int kLargeTextureSide = 16384;

}  // namespace prismatollo::test
