// The display's picture in the terminals' image protocols, in its own
// colours: a sixel image of exactly the cells' pixels in the picture's
// palette, or a kitty image of the picture's pixels, compressed, that the
// terminal scales to its cells.
#pragma once

#include <string>

#include "platform/display.h"

namespace prismatollo {

// Appends a sixel image (DCS ... ST) of `frame` scaled to `widthPx` x
// `heightPx` by repeating pixels, with one colour register for each
// palette entry the picture uses, set to that entry's colour.
void AppendSixelPicture(const Frame& frame, int widthPx, int heightPx, std::string& out);

// Rows of a scaled picture: from `firstPx` down, `countPx` of them.
struct PixelRows {
  int firstPx = 0;
  int countPx = 0;
};

// The same for only `rows` of the scaled picture: an image `rows.countPx`
// high, in the registers the whole picture's image has.
void AppendSixelRows(const Frame& frame, int widthPx, int heightPx, PixelRows rows,
                     std::string& out);

// Appends kitty's graphics commands that delete the pictures shown before
// and show `frame` over `columns` x `rows` cells from the cursor on, under
// the text, without moving the cursor: its pixels as 24-bit colour,
// zlib-compressed, in chunks the terminal takes; no reply asked for.
void AppendKittyPicture(const Frame& frame, int columns, int rows, std::string& out);

// The kitty command that deletes every picture shown.
inline constexpr const char* kKittyDeleteAll = "\x1B_Ga=d,d=A\x1B\\";

}  // namespace prismatollo
