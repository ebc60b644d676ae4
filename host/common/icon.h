// The game's icon: the challenge's disc on its background above the three
// level bars, drawn with the platform's own display and scaled to a square.
#pragma once

#include <cstdint>
#include <vector>

namespace prismatollo {

// The sizes the icon is made in for a desktop's icon theme.
inline constexpr int kIconSizes[] = {16, 32, 48, 64, 128, 256};

// The icon as `size` x `size` pixels of 8-bit red, green, blue and alpha,
// row by row from the top left. `size` is 1 to 512.
std::vector<std::uint8_t> DrawIcon(int size);

}  // namespace prismatollo
