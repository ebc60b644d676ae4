// Where the window puts the picture: the starting size, the 4:3 letterbox
// and the two scaling steps.
#ifdef PRISMATOLLO_HAS_WINDOW

#include "host/common/picture_scaler.h"

#include <gtest/gtest.h>

#include <ostream>

#include "support/texture_limits.h"

namespace prismatollo {

std::ostream& operator<<(std::ostream& out, const PixelSize& size) {
  return out << size.width << "x" << size.height;
}
std::ostream& operator<<(std::ostream& out, const PixelRect& rect) {
  return out << rect.width << "x" << rect.height << "+" << rect.x << "+" << rect.y;
}

namespace {

using test::kLargeTextureSide;

struct SizeCase {
  PixelSize desktop;
  PixelSize expected;
};

TEST(InitialWindowSize, IsTheLargestMultipleOf320x240ThatLeavesRoom) {
  const SizeCase cases[] = {
      {{1920, 1080}, {960, 720}},   {{1920, 1050}, {960, 720}},   {{1280, 1024}, {960, 720}},
      {{2560, 1440}, {1600, 1200}}, {{3840, 2160}, {2240, 1680}}, {{1366, 768}, {640, 480}},
      {{800, 600}, {640, 480}},     {{640, 480}, {320, 240}},     {{0, 0}, {320, 240}},
      {{1080, 1920}, {640, 480}},  // a portrait screen: the width decides
  };
  for (const SizeCase& c : cases) EXPECT_EQ(InitialWindowSize(c.desktop), c.expected) << c.desktop;
}

TEST(FitWindowSize, KeepsWhatFitsElseTheLargestWholeScaleThatFits) {
  struct FitCase {
    PixelSize wanted;
    PixelSize room;
    PixelSize expected;
  };
  const FitCase cases[] = {
      {{1280, 960}, {1920, 1080}, {1280, 960}},     // fits: as asked
      {{1000, 500}, {1920, 1080}, {1000, 500}},     // a size the player gave it
      {{2560, 1920}, {1280, 1024}, {1280, 960}},    // --scale 4 on 1280 x 1024
      {{5120, 3840}, {1920, 1080}, {1280, 960}},    // --scale 8 on 1080p
      {{16384, 16384}, {1920, 1080}, {1280, 960}},  // a huge record
      {{1280, 960}, {1278, 990}, {640, 480}},       // the frame takes two columns
      {{1280, 960}, {800, 400}, {320, 240}},        // not even 640 x 480 fits
      {{640, 480}, {100, 100}, {320, 240}},         // never below the smallest window
      {{2560, 1920}, {0, 0}, {2560, 1920}},         // no screen known
  };
  for (const FitCase& c : cases) {
    EXPECT_EQ(FitWindowSize(c.wanted, c.room), c.expected) << c.wanted << " in " << c.room;
  }
}

struct LetterboxCase {
  PixelSize output;
  PixelRect expected;
};

TEST(LetterboxRect, IsTheLargestCentred4To3Rectangle) {
  const LetterboxCase cases[] = {
      {{960, 720}, {0, 0, 960, 720}},
      {{1920, 1080}, {240, 0, 1440, 1080}},
      {{1000, 1000}, {0, 125, 1000, 750}},
      {{1281, 720}, {160, 0, 960, 720}},
      {{801, 600}, {0, 0, 800, 600}},
      {{2560, 1440}, {320, 0, 1920, 1440}},
      {{1, 1}, {0, 0, 1, 1}},
      {{0, 480}, {0, 0, 0, 0}},
  };
  for (const LetterboxCase& c : cases) EXPECT_EQ(LetterboxRect(c.output), c.expected) << c.output;
}

struct PlanCase {
  PixelSize source;
  PixelSize output;
  int maxTextureSide;
  PixelSize intermediate;
};

TEST(PlanScaling, EnlargesByWholeFactorsThatCoverTheLetterbox) {
  const PlanCase cases[] = {
      {{320, 200}, {960, 720}, kLargeTextureSide, {960, 800}},      // mode 13: x3, x4 then 0.9
      {{640, 480}, {960, 720}, kLargeTextureSide, {1280, 960}},     // mode 12: x2 then 0.75
      {{640, 480}, {1280, 960}, kLargeTextureSide, {1280, 960}},    // exact: nothing left over
      {{640, 200}, {960, 720}, kLargeTextureSide, {1280, 800}},     // mode 2
      {{640, 400}, {1920, 1080}, kLargeTextureSide, {1920, 1200}},  // text, 1080p fullscreen
      {{320, 400}, {960, 720}, kLargeTextureSide, {960, 800}},      // 40-column text
      {{640, 480}, {320, 240}, kLargeTextureSide, {640, 480}},      // smaller than the mode
      {{320, 200}, {4000, 3000}, 2048, {1920, 2000}},               // kept within the texture limit
  };
  for (const PlanCase& c : cases) {
    const ScalePlan plan = PlanScaling(c.source, c.output, c.maxTextureSide);
    EXPECT_EQ(plan.intermediate, c.intermediate) << c.source << " in " << c.output;
    EXPECT_EQ(plan.picture, LetterboxRect(c.output)) << c.source << " in " << c.output;
  }
}

// Every mode in every window from tiny to 4K: the intermediate picture is a
// whole multiple of the mode, at least the letterbox, and less than one
// more step, so the linear step shrinks by less than half and at most one
// pixel at each edge is blended.
TEST(PlanScaling, LinearStepOnlyShrinksByLessThanOneWholeStep) {
  const PixelSize modes[] = {{640, 480}, {320, 200}, {640, 200}, {640, 400}, {320, 400}};
  for (const PixelSize mode : modes) {
    for (int width = 320; width <= 3840; width += 37) {
      for (int height = 240; height <= 2160; height += 41) {
        const ScalePlan plan = PlanScaling(mode, {width, height}, kLargeTextureSide);
        const PixelSize& mid = plan.intermediate;
        ASSERT_EQ(mid.width % mode.width, 0);
        ASSERT_EQ(mid.height % mode.height, 0);
        ASSERT_GE(mid.width, plan.picture.width) << mode << " in " << width << "x" << height;
        ASSERT_GE(mid.height, plan.picture.height) << mode << " in " << width << "x" << height;
        if (mid.width > mode.width) {
          ASSERT_LT(mid.width - mode.width, plan.picture.width);
        }
        if (mid.height > mode.height) {
          ASSERT_LT(mid.height - mode.height, plan.picture.height);
        }
      }
    }
  }
}

}  // namespace
}  // namespace prismatollo

#endif  // PRISMATOLLO_HAS_WINDOW
