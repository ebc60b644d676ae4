/*
 * Works out sizes and positions for a 4:3 picture in integer arithmetic, keeping no state between
 * calls. InitialWindowSize and FitWindowSize choose window sizes from the space there is.
 * PlanScaling takes the letterbox from LetterboxRect first, then picks a whole factor for each
 * axis to reach that size.
 */
#include "host/common/picture_scaler.h"

#include <algorithm>

namespace prismatollo {

namespace {

// Share of the usable desktop a starting window may take, leaving room for
// the title bar and the frame (a 1080p desktop gets 960 x 720).
constexpr int kComfortPercent = 85;

constexpr int kAspectWidth = 4;
constexpr int kAspectHeight = 3;

// Whole factor that reaches at least `target` from `source`, so that the
// linear step only ever shrinks (by less than half) and never blurs.
int CoveringFactor(int source, int target, int maxTextureSide) {
  if (source <= 0) return 1;
  int factor = (target + source - 1) / source;
  // The texture limit wins over reaching the target: 2000 from 320 asks for 7, but a limit of 2048
  // allows 6.
  factor = std::min(factor, maxTextureSide / source);
  return std::max(factor, 1);
}

}  // namespace

PixelSize InitialWindowSize(PixelSize usableDesktop) {
  const int roomWidth = usableDesktop.width * kComfortPercent / 100;
  const int roomHeight = usableDesktop.height * kComfortPercent / 100;
  int multiple = std::min(roomWidth / kWindowStepSize.width, roomHeight / kWindowStepSize.height);
  multiple = std::max(multiple, 1);
  return {kWindowStepSize.width * multiple, kWindowStepSize.height * multiple};
}

PixelSize FitWindowSize(PixelSize wanted, PixelSize room) {
  if (room.width <= 0 || room.height <= 0) return wanted;
  if (wanted.width <= room.width && wanted.height <= room.height) return wanted;
  const int scale =
      std::min(room.width / kWindowScaleSize.width, room.height / kWindowScaleSize.height);
  if (scale >= 1) return {kWindowScaleSize.width * scale, kWindowScaleSize.height * scale};
  // With less than 640 x 480 on either side, one step is the most that fits, and the lower bound
  // keeps it at one in a still smaller room.
  const int steps = std::max(
      1, std::min(room.width / kWindowStepSize.width, room.height / kWindowStepSize.height));
  return {kWindowStepSize.width * steps, kWindowStepSize.height * steps};
}

PixelRect LetterboxRect(PixelSize output) {
  if (output.width <= 0 || output.height <= 0) return {};
  PixelRect rect;
  if (static_cast<long>(output.width) * kAspectHeight >=
      static_cast<long>(output.height) * kAspectWidth) {
    rect.height = output.height;
    // Rounds to the nearest pixel by adding half the divisor in doubled terms: a height of 101
    // gives 811 / 6 = 135 for 134.67.
    rect.width =
        static_cast<int>((static_cast<long>(output.height) * kAspectWidth * 2 + kAspectHeight) /
                         (kAspectHeight * 2));
  } else {
    rect.width = output.width;
    rect.height = static_cast<int>(
        (static_cast<long>(output.width) * kAspectHeight * 2 + kAspectWidth) / (kAspectWidth * 2));
  }
  rect.width = std::min(std::max(rect.width, 1), output.width);
  rect.height = std::min(std::max(rect.height, 1), output.height);
  rect.x = (output.width - rect.width) / 2;
  rect.y = (output.height - rect.height) / 2;
  return rect;
}

ScalePlan PlanScaling(PixelSize source, PixelSize output, int maxTextureSide) {
  ScalePlan plan;
  plan.picture = LetterboxRect(output);
  // Each axis has its own factor, as source pixels need not be square: 320 x 200 into 1440 x 1080
  // takes 5 and 6, so 1600 x 1200.
  const int factorX = CoveringFactor(source.width, plan.picture.width, maxTextureSide);
  const int factorY = CoveringFactor(source.height, plan.picture.height, maxTextureSide);
  plan.intermediate = {source.width * factorX, source.height * factorY};
  return plan;
}

}  // namespace prismatollo
