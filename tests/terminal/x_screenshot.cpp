/*
 * Grabs an X server's root window as packed pixels and judges the picture in it in two independent
 * ways. The exact way runs the terminal host's own screen code to learn the layout and text cells
 * for a display, then compares each visible picture pixel with the frame by 6-bit palette level.
 * The loose way reduces one row to runs of similar colour and looks for a wide run between two
 * matching backgrounds. No state is kept between calls, so the caller takes a screenshot first and
 * passes it on.
 */
#include "terminal/x_screenshot.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

namespace prismatollo::test {

namespace {

constexpr std::uint32_t kWhite = 0xFFFFFF;

// Runs of one colour along a row: where they start and how long they are.
struct Run {
  int start = 0;
  int length = 0;
  std::uint32_t colour = 0;
};

// Sums the differences of the three channels, so 0 means equal and 765 is black against white:
// 0x102030 and 0x122B30 give 2 + 11 + 0 = 13. The casts to int come before the subtraction, as an
// unsigned difference would wrap.
int ColourDistance(std::uint32_t a, std::uint32_t b) {
  int distance = 0;
  for (int shift : {16, 8, 0}) {
    distance +=
        std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF));
  }
  return distance;
}

// Runs of one colour along a row. The terminal scales the picture smoothly
// and its sixel palette rounds a little: near colours are one run, and a
// blend of a pixel or two between runs belongs to the run before it.
std::vector<Run> RunsOfRow(const ScreenPixels& shot, int y) {
  // A limit on the sum over all channels: 8 steps in each of the three is still near. Pixels are
  // compared with the first colour of their run, so a slow gradient cannot drift along as one run.
  constexpr int kNear = 24;
  constexpr int kBlend = 2;
  std::vector<Run> runs;
  for (int x = 0; x < shot.width; ++x) {
    const std::uint32_t colour = shot.At(x, y);
    if (runs.empty() || ColourDistance(runs.back().colour, colour) > kNear) {
      // With runs of 60 and 2 pixels, a third colour far from both makes them one run of 62. If
      // the new colour is near the first run's, the short run stays, and the row remains split
      // there.
      if (runs.size() >= 2 && runs.back().length <= kBlend &&
          ColourDistance(runs[runs.size() - 2].colour, colour) > kNear) {
        // The blend before a new colour: the run before it takes it.
        const int blend = runs.back().length;
        runs.pop_back();
        runs.back().length += blend;
      }
      // Starts at length 0 because the increment below counts this pixel too.
      runs.push_back(Run{x, 0, colour});
    }
    ++runs.back().length;
  }
  // Merge neighbours that ended up near each other.
  std::vector<Run> merged;
  for (const Run& run : runs) {
    if (!merged.empty() && ColourDistance(merged.back().colour, run.colour) <= kNear) {
      merged.back().length += run.length;
    } else {
      merged.push_back(run);
    }
  }
  return merged;
}

// The challenge as the display draws it, found in a row of the screenshot:
// background, the disc, background again; the disc's width, or none.
std::optional<int> DiscWidth(const std::vector<Run>& runs) {
  constexpr int kWideArea = 50;
  constexpr int kSmallestDisc = 100;
  // Both neighbours must exist, so the first and last runs are never the disc. Writing the bound
  // as i + 1 keeps an empty list from wrapping the unsigned size.
  for (std::size_t i = 1; i + 1 < runs.size(); ++i) {
    const Run& before = runs[i - 1];
    const Run& disc = runs[i];
    const Run& after = runs[i + 1];
    // Runs of 200, 150 and 200 pixels with matching outer colours give 150. Exact black and white
    // are ruled out for disc and background alike, and the first match from the left wins.
    if (disc.length > kSmallestDisc && disc.colour != 0 && disc.colour != kWhite &&
        ColourDistance(before.colour, after.colour) <= 24 && before.colour != 0 &&
        before.colour != kWhite && before.length >= kWideArea && after.length >= kWideArea) {
      return disc.length;
    }
  }
  return std::nullopt;
}

}  // namespace

// On failure `pixels` is left as it was.
bool TakeScreenshot(const std::string& display, ScreenPixels& pixels) {
  ::Display* x = XOpenDisplay(display.c_str());
  if (x == nullptr) return false;
  const Window root = DefaultRootWindow(x);
  XWindowAttributes attributes{};
  XGetWindowAttributes(x, root, &attributes);
  XImage* image = XGetImage(x, root, 0, 0, static_cast<unsigned>(attributes.width),
                            static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
  if (image == nullptr) {
    XCloseDisplay(x);
    return false;
  }
  pixels.width = attributes.width;
  pixels.height = attributes.height;
  pixels.rgb.resize(static_cast<std::size_t>(pixels.width * pixels.height));
  for (int y = 0; y < pixels.height; ++y) {
    for (int column = 0; column < pixels.width; ++column) {
      pixels.rgb[static_cast<std::size_t>(y * pixels.width + column)] =
          static_cast<std::uint32_t>(XGetPixel(image, column, y) & 0xFFFFFF);
    }
  }
  // The image is client memory, which closing the connection does not free.
  XDestroyImage(image);
  XCloseDisplay(x);
  return true;
}

// The strict comparison keeps the lower level on a tie.
int NearestLevel(int value) {
  int best = 0;
  for (int level = 1; level <= 63; ++level) {
    if (std::abs(DacLevelTo8Bit(static_cast<std::uint8_t>(level)) - value) <
        std::abs(DacLevelTo8Bit(static_cast<std::uint8_t>(best)) - value)) {
      best = level;
    }
  }
  return best;
}

SixelScreen ExpectedSixelScreen(const Display& display, TerminalSize size) {
  SixelScreen expected;
  display.Render(expected.frame);
  TerminalScreen screen(ColourDepth::TrueColour, PictureProtocol::Sixels);
  screen.Reset(size);
  std::string bytes;
  // The layout and cells are read only after Reset and Update have run; the encoded bytes are
  // dropped.
  screen.Update(display, bytes);
  expected.cells = screen.cells();
  expected.layout = screen.layout();
  expected.size = size;
  return expected;
}

PictureCheck CheckPicture(const ScreenPixels& shot, const SixelScreen& expected,
                          std::uint32_t ownBackground) {
  // Worked out once for all 256 channel values, so each pixel costs three lookups instead of three
  // searches.
  std::array<int, 256> levelOf{};
  for (int value = 0; value < 256; ++value)
    levelOf[static_cast<std::size_t>(value)] = NearestLevel(value);
  const PictureLayout& layout = expected.layout;
  const int cellWidth = expected.size.cellWidthPx;
  const int cellHeight = expected.size.cellHeightPx;
  const int leftPx = layout.left * cellWidth;
  const int topPx = layout.top * cellHeight;
  const int widthPx = layout.columns * cellWidth;
  const int heightPx = layout.rows * cellHeight;
  const Frame& frame = expected.frame;
  PictureCheck check;
  // Picture rows beyond the screenshot are not counted. A zero cell height makes heightPx 0, so
  // the loop ends before any division by it.
  for (int y = topPx; y < topPx + heightPx && y < shot.height; ++y) {
    const int row = y / cellHeight;
    // Multiplies before dividing to keep the fraction: with a frame 200 high shown 400 high,
    // screen row 5 reads frame row 5 * 200 / 400 = 2.
    const std::uint8_t* source =
        &frame.pixels[static_cast<std::size_t>((y - topPx) * frame.height / heightPx) *
                      static_cast<std::size_t>(frame.width)];
    for (int x = leftPx; x < leftPx + widthPx && x < shot.width; ++x) {
      const std::uint32_t pixel = shot.At(x, y);
      // Counted before the text cells are skipped, so they count here as well; one pixel may add
      // to both totals.
      if (pixel == ownBackground) ++check.uncovered;
      const TerminalCell& cell =
          expected.cells[static_cast<std::size_t>(row * expected.size.columns + x / cellWidth)];
      if (cell.length != 0) continue;  // written as text
      const Rgb6 want = frame.palette[source[(x - leftPx) * frame.width / widthPx]];
      // The red index has no mask: it relies on the top byte being 0, as TakeScreenshot leaves it.
      if (levelOf[pixel >> 16] != want.red || levelOf[(pixel >> 8) & 0xFF] != want.green ||
          levelOf[pixel & 0xFF] != want.blue) {
        ++check.differing;
      }
    }
  }
  return check;
}

// `y` must lie inside the screenshot, since At does not check it.
std::optional<int> ChallengeDiscWidth(const ScreenPixels& shot, int y) {
  return DiscWidth(RunsOfRow(shot, y));
}

void KeepScreenshot(const ScreenPixels& shot) {
  const char* keep = std::getenv("PRISMATOLLO_KEEP_SHOT");
  if (keep == nullptr) return;
  // Opening truncates the file, so after several calls it holds the last screenshot.
  FILE* file = std::fopen(keep, "wb");
  if (file == nullptr) return;
  std::fprintf(file, "P6 %d %d 255\n", shot.width, shot.height);
  for (std::uint32_t pixel : shot.rgb) {
    std::fputc(static_cast<int>(pixel >> 16), file);
    std::fputc(static_cast<int>((pixel >> 8) & 0xFF), file);
    std::fputc(static_cast<int>(pixel & 0xFF), file);
  }
  std::fclose(file);
}

}  // namespace prismatollo::test
