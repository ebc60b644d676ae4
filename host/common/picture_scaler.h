// Where the picture goes in a window or a page: a 4:3 picture letterboxed
// in it, as a CRT shows every mode, scaled sharply in two steps.
#pragma once

namespace prismatollo {

struct PixelSize {
  int width = 0;
  int height = 0;
  bool operator==(const PixelSize&) const = default;
};

struct PixelRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const PixelRect&) const = default;
};

// The smallest window, and the step of the starting size: the 4:3 shape
// of a VGA monitor at 320 x 240.
constexpr PixelSize kWindowStepSize{320, 240};

// The starting window size: the largest whole multiple of 320 x 240 that
// leaves room for panels and the window frame on the desktop's usable area.
PixelSize InitialWindowSize(PixelSize usableDesktop);

// The picture's size at --scale 1: the largest mode.
constexpr PixelSize kWindowScaleSize{640, 480};

// A window size asked for (by --scale, or remembered) fitted to `room`, the
// usable area of the screen less the window's frame: as asked when it
// fits, else the largest whole multiple of 640 x 480 that fits (of 320 x
// 240 where not even 640 x 480 does, and never below that), so the picture
// keeps its 4:3 shape and the window stays on the screen. As asked when the
// room is not known.
PixelSize FitWindowSize(PixelSize wanted, PixelSize room);

// The largest 4:3 rectangle centred in `output`.
PixelRect LetterboxRect(PixelSize output);

// The two steps from a mode's pixels to the letterbox: nearest-neighbour by
// whole factors into an intermediate picture of `intermediate` size, then
// linear filtering over the fraction that is left (at most one blended
// pixel at each edge). The intermediate size stays within `maxTextureSide`.
struct ScalePlan {
  PixelSize intermediate;
  PixelRect picture;
  bool operator==(const ScalePlan&) const = default;
};
ScalePlan PlanScaling(PixelSize source, PixelSize output, int maxTextureSide);

}  // namespace prismatollo
