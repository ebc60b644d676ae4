// The picture made on the CPU for a software renderer: the taps of the
// linear step, the fast path against the filter written plainly, nearness
// to exact bilinear filtering, sharp edges, and the window host showing it
// when no GPU can be reached.
#ifdef PRISMATOLLO_HAS_WINDOW

#include "host/common/picture_resample.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "host/common/run_outputs.h"
#include "host/window/window_host.h"
#include "platform/display.h"
#include "platform/keyboard.h"
#include "support/scoped_env.h"
#include "support/texture_limits.h"

namespace prismatollo {

// Lets a failed comparison of taps print readable numbers. It stands outside the unnamed namespace
// so that GoogleTest can find it through the type's own namespace.
std::ostream& operator<<(std::ostream& out, const ResampleTap& tap) {
  return out << "(" << tap.first << ", " << tap.second << ", " << tap.weight << ")";
}

namespace {

using test::kLargeTextureSide;
// A marker for words that must not be written. Its top byte is not 0xFF, so no opaque pixel can
// equal it.
constexpr std::uint32_t kUntouched = 0x12345678u;

// Returns a signed int, so that two channels can be subtracted without wrapping round.
int Channel(std::uint32_t pixel, int shift) {
  return static_cast<int>((pixel >> shift) & 0xFFu);
}

// The same seed gives the same frame on each run, which makes a failure repeatable. Pixels range
// over all 256 palette entries, and colour levels stay within the DAC's 0 to 63.
Frame RandomFrame(int width, int height, unsigned seed) {
  std::mt19937 random(seed);
  Frame frame;
  frame.width = width;
  frame.height = height;
  frame.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  for (auto& pixel : frame.pixels) pixel = static_cast<std::uint8_t>(random() % 256);
  for (auto& colour : frame.palette) {
    colour = {static_cast<std::uint8_t>(random() % 64), static_cast<std::uint8_t>(random() % 64),
              static_cast<std::uint8_t>(random() % 64)};
  }
  return frame;
}

// Textbook bilinear filtering of the whole-factor enlargement, in doubles:
// what a GPU computes, before its own rounding.
std::uint32_t ExactPixel(const Frame& frame, const ArgbPalette& argb, const ScalePlan& plan, int x,
                         int y) {
  const int iw = plan.intermediate.width;
  const int ih = plan.intermediate.height;
  // Maps the centre of an output pixel to a position in the enlarged picture. Going from 2 to 4
  // pixels, x = 1 gives 1.5 * 2 / 4 - 0.5 = 0.25, a quarter of the way from pixel 0 to pixel 1.
  const double u = (x + 0.5) * iw / plan.picture.width - 0.5;
  const double v = (y + 0.5) * ih / plan.picture.height - 0.5;
  // Rounds down and not towards zero: at the left edge u can be -0.25, which must give pixel -1
  // and a fraction of 0.75. A plain cast would give pixel 0 and a negative fraction.
  const int x0 = static_cast<int>(std::floor(u));
  const int y0 = static_cast<int>(std::floor(v));
  const double fx = u - x0;
  const double fy = v - y0;
  // Reads one channel of the enlarged picture without building it. Positions past an edge repeat
  // the edge pixel, and dividing by the whole factor leads back to the source: at three times
  // across, enlarged column 479 is source column 159.
  const auto at = [&](int xi, int yi, int shift) {
    xi = std::clamp(xi, 0, iw - 1);
    yi = std::clamp(yi, 0, ih - 1);
    const int sx = xi / (iw / frame.width);
    const int sy = yi / (ih / frame.height);
    return static_cast<double>(
        Channel(argb[frame.pixels[static_cast<std::size_t>(sy * frame.width + sx)]], shift));
  };
  std::uint32_t pixel = 0xFF000000u;
  for (const int shift : {16, 8, 0}) {
    // Blends across on both rows, then down, and rounds only once, so the result serves as the
    // yardstick for the integer filter.
    const double value = (at(x0, y0, shift) * (1 - fx) + at(x0 + 1, y0, shift) * fx) * (1 - fy) +
                         (at(x0, y0 + 1, shift) * (1 - fx) + at(x0 + 1, y0 + 1, shift) * fx) * fy;
    pixel |= static_cast<std::uint32_t>(std::lround(value)) << shift;
  }
  return pixel;
}

// The tap list expected for one axis: source pixels, the whole factor they are enlarged by, and
// the output pixels wanted.
struct TapCase {
  int source;
  int factor;
  int output;
  std::vector<ResampleTap> expected;
};

TEST(PlanResampleTaps, SamplesAtPixelCentresAndClampsAtTheEdges) {
  // Taps name source pixels and not enlarged ones, with the weight of the second in 256ths. For 2
  // pixels times 4 shrunk to 5, output 2 sits at 2.5 * 8 / 5 - 0.5 = 3.5, between enlarged pixels
  // 3 and 4. Those belong to source pixels 0 and 1, so the weight is 128. Where both neighbours
  // fall in one source pixel there is nothing to blend, and the tap is that pixel twice with
  // weight 0. An empty source gives no taps, whatever the output size.
  const TapCase cases[] = {
      // Whole factor, nothing left to filter.
      {2, 3, 6, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {1, 1, 0}, {1, 1, 0}, {1, 1, 0}}},
      // Enlarging: the ends copy the edge pixel, the middle blends a quarter.
      {2, 1, 4, {{0, 0, 0}, {0, 1, 64}, {0, 1, 192}, {1, 1, 0}}},
      // Shrinking 8 to 5 (two source pixels of 4): one blend at the edge.
      {2, 4, 5, {{0, 0, 0}, {0, 0, 0}, {0, 1, 128}, {1, 1, 0}, {1, 1, 0}}},
      {0, 4, 6, {}},
  };
  for (const TapCase& c : cases) {
    std::vector<ResampleTap> taps;
    PlanResampleTaps(c.source, c.factor, c.output, taps);
    EXPECT_EQ(taps, c.expected) << c.source << " x " << c.factor << " -> " << c.output;
  }
}

// A source picture and the output area it has to fit into.
struct ResamplePlan {
  PixelSize source;
  PixelSize output;
};

// Mixes whole-factor fits, uneven enlargements and one output smaller than its source.
constexpr ResamplePlan kPlans[] = {
    {{320, 200}, {960, 720}},   {{320, 200}, {1000, 700}},  {{640, 480}, {960, 720}},
    {{640, 480}, {1280, 960}},  {{640, 200}, {1633, 1111}}, {{640, 480}, {333, 250}},
    {{320, 200}, {1920, 1080}},
};

// Compares the integer filter with ExactPixel, which shares the scaling plan but neither the taps
// nor the arithmetic. An error in planning the taps would therefore show here.
TEST(ResampleFrameToArgb, StaysWithinOneLevelOfExactBilinearFiltering) {
  unsigned seed = 1;
  for (const ResamplePlan& c : kPlans) {
    const Frame frame = RandomFrame(c.source.width, c.source.height, seed++);
    ArgbPalette argb{};
    PaletteToArgb(frame.palette, argb);
    ScalePlan plan = PlanScaling(c.source, c.output, kLargeTextureSide);
    const int width = plan.picture.width;
    const int height = plan.picture.height;
    std::vector<std::uint32_t> out(static_cast<std::size_t>(width) * height);
    ResampleScratch scratch;
    // The width doubles as the pitch, so the rows lie end to end and y * width + x finds a pixel.
    ResampleFrameToArgb(frame, argb, plan, out, width, scratch);
    int worst = 0;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const std::uint32_t got = out[static_cast<std::size_t>(y * width + x)];
        const std::uint32_t exact = ExactPixel(frame, argb, plan, x, y);
        EXPECT_EQ(got >> 24, 0xFFu);
        for (const int shift : {16, 8, 0}) {
          // Only the largest difference is kept, so a failure gives one message for each size and
          // not one for each pixel.
          worst = std::max(worst, std::abs(Channel(got, shift) - Channel(exact, shift)));
        }
      }
    }
    // One level is allowed because the weights come in steps of 1/256, while the exact filter uses
    // the full fraction.
    EXPECT_LE(worst, 1) << c.source.width << "x" << c.source.height << " in " << c.output.width
                        << "x" << c.output.height;
  }
}

TEST(ResampleFrameToArgb, CopiesEachPixelWholeWhereTheFactorsFitExactly) {
  const Frame frame = RandomFrame(640, 480, 7);
  ArgbPalette argb{};
  PaletteToArgb(frame.palette, argb);
  const ScalePlan plan = PlanScaling({640, 480}, {1280, 960}, kLargeTextureSide);
  // The buffer, the pitch and the division by 2 below all take a width of 1280 for granted, so any
  // other plan has to stop the test.
  ASSERT_EQ(plan.picture.width, 1280);
  std::vector<std::uint32_t> out(1280 * 960);
  ResampleScratch scratch;
  ResampleFrameToArgb(frame, argb, plan, out, 1280, scratch);
  for (int y = 0; y < 960; ++y) {
    for (int x = 0; x < 1280; ++x) {
      // At twice the size, each output pixel must be its source pixel's colour with no blending.
      // The first mismatch ends the test, as a general fault could otherwise report over a million
      // pixels.
      ASSERT_EQ(out[static_cast<std::size_t>(y * 1280 + x)],
                argb[frame.pixels[static_cast<std::size_t>((y / 2) * 640 + x / 2)]])
          << x << "," << y;
    }
  }
}

TEST(ResampleFrameToArgb, KeepsEdgesSharpAndFlatAreasFlat) {
  // Mode 13's 320 x 200 on a 1080p desktop's window: three times across,
  // four times down, then 800 rows to 720.
  Frame frame;
  frame.width = 320;
  frame.height = 200;
  frame.pixels.assign(320 * 200, 1);
  for (int y = 0; y < 200; ++y) {
    for (int x = 160; x < 320; ++x) frame.pixels[static_cast<std::size_t>(y * 320 + x)] = 2;
  }
  // The picture is now colour 1 on the left and colour 2 on the right, with row 100 in colour 2
  // all the way across. That gives one upright edge and one thin line to follow.
  for (int x = 0; x < 320; ++x) frame.pixels[static_cast<std::size_t>(100 * 320 + x)] = 2;
  frame.palette[1] = {63, 0, 0};
  frame.palette[2] = {0, 0, 63};
  ArgbPalette argb{};
  PaletteToArgb(frame.palette, argb);
  const ScalePlan plan = PlanScaling({320, 200}, {960, 720}, kLargeTextureSide);
  // Four spare words behind the picture hold the marker, so a write past its end shows up.
  std::vector<std::uint32_t> out(static_cast<std::size_t>(960 * 720) + 4, kUntouched);
  ResampleScratch scratch;
  ResampleFrameToArgb(frame, argb, plan, out, 960, scratch);
  EXPECT_EQ(out[960 * 720], kUntouched);  // nothing written past the picture

  // With just two colours in the picture, a pixel equal to neither must be a mixture.
  const auto blended = [&](std::uint32_t pixel) { return pixel != argb[1] && pixel != argb[2]; };
  // Across: a whole factor, so no blended column at the edge.
  for (int y = 0; y < 720; y += 37) {
    for (int x = 0; x < 960; ++x) {
      const std::uint32_t pixel = out[static_cast<std::size_t>(y * 960 + x)];
      if (y > 350 && y < 370) continue;  // the line across
      // The edge at source column 160 lands on output column 160 * 3 = 480.
      ASSERT_EQ(pixel, x < 480 ? argb[1] : argb[2]) << x << "," << y;
    }
  }
  // Down: the one-pixel line is at most one blended row either side of
  // its solid rows, and the left half is red everywhere else.
  int blendedRows = 0;
  int solidRows = 0;
  for (int y = 0; y < 720; ++y) {
    // Column 10 lies in the left half, where the line is the only thing in colour 2.
    const std::uint32_t pixel = out[static_cast<std::size_t>(y * 960 + 10)];
    if (blended(pixel)) ++blendedRows;
    if (pixel == argb[2]) ++solidRows;
  }
  // Source row 100 fills enlarged rows 400 to 403, which shrink to about 3.6 output rows. Output
  // rows 360 to 362 read only from inside the line and stay solid; row 363 falls between enlarged
  // rows 403 and 404 and is blended.
  EXPECT_LE(blendedRows, 2);
  EXPECT_GE(solidRows + blendedRows, 3);
  EXPECT_LE(solidRows, 3);
}

// The filter written plainly, one pixel at a time: the column taps blend
// across, the row taps blend the two results down, rounded once at the end.
std::uint32_t ReferencePixel(const Frame& frame, const ArgbPalette& argb, const ResampleTap& column,
                             const ResampleTap& row) {
  // Looks up a source pixel's colour directly, since the taps already hold source positions.
  const auto colour = [&](int x, int y) {
    return argb[frame.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(frame.width) +
                             static_cast<std::size_t>(x)]];
  };
  const std::uint32_t topLeft = colour(column.first, row.first);
  const std::uint32_t topRight = colour(column.second, row.first);
  const std::uint32_t bottomLeft = colour(column.first, row.second);
  const std::uint32_t bottomRight = colour(column.second, row.second);
  std::uint32_t pixel = 0xFF000000u;
  for (const int shift : {16, 8, 0}) {
    // Each sum is left scaled by 256 and not rounded here; rounding twice could differ from the
    // single rounding by one level.
    const int top =
        Channel(topLeft, shift) * (256 - column.weight) + Channel(topRight, shift) * column.weight;
    const int bottom = Channel(bottomLeft, shift) * (256 - column.weight) +
                       Channel(bottomRight, shift) * column.weight;
    // The weights on each axis add up to 256, so the total is scaled by 65536. Adding half of
    // that, 32768, before the shift rounds to nearest. Four equal colours come back unchanged, and
    // the largest sum stays well within an int.
    const int value = (top * (256 - row.weight) + bottom * row.weight + 32768) >> 16;
    pixel |= static_cast<std::uint32_t>(value) << shift;
  }
  return pixel;
}

// Demands exact equality with ReferencePixel for each pairing of source and output size, so a
// shortcut in the fast path may not change even one bit.
TEST(ResampleFrameToArgb, MatchesThePlainFilterByteForByte) {
  constexpr PixelSize kSources[] = {{640, 480}, {320, 200}, {640, 200}, {640, 400}};
  constexpr PixelSize kOutputs[] = {{960, 720},   {1000, 700}, {1440, 1080}, {641, 481},
                                    {1920, 1080}, {333, 250},  {1633, 1111}, {1280, 960}};
  // Makes the pitch wider than the picture, which leaves three words at the end of each row that
  // must stay as they were.
  constexpr int kPitchSlack = 3;
  ResampleScratch scratch;  // one for all sizes, as a window keeps it
  unsigned seed = 100;
  for (const PixelSize source : kSources) {
    for (const PixelSize output : kOutputs) {
      const ScalePlan plan = PlanScaling(source, output, kLargeTextureSide);
      const int width = plan.picture.width;
      const int height = plan.picture.height;
      const int pitch = width + kPitchSlack;
      std::vector<ResampleTap> columns;
      std::vector<ResampleTap> rows;
      // The factor for each axis is the enlarged size over the source size. These taps come from
      // the planner itself, so this test judges the blending; the planning is judged by the two
      // tests before it that use fixed taps and exact filtering.
      PlanResampleTaps(source.width, plan.intermediate.width / source.width, width, columns);
      PlanResampleTaps(source.height, plan.intermediate.height / source.height, height, rows);
      // Two frames in turn through the same scratch: nothing of the first
      // may leak into the second.
      for (int round = 0; round < 2; ++round) {
        // The seed moves on each time, so the second frame differs from the first while the sizes
        // stay the same. Stale rows or colours left in the scratch would then give wrong pixels.
        const Frame frame = RandomFrame(source.width, source.height, seed++);
        ArgbPalette argb{};
        PaletteToArgb(frame.palette, argb);
        std::vector<std::uint32_t> out(static_cast<std::size_t>(pitch) * height, kUntouched);
        ResampleFrameToArgb(frame, argb, plan, out, pitch, scratch);
        int wrong = 0;
        int spilled = 0;
        for (int y = 0; y < height; ++y) {
          for (int x = 0; x < pitch; ++x) {
            const std::uint32_t got = out[static_cast<std::size_t>(y * pitch + x)];
            if (x >= width) {
              // Adds one for each padding word that no longer holds the marker.
              spilled += got != kUntouched;
              continue;
            }
            const std::uint32_t want =
                ReferencePixel(frame, argb, columns[static_cast<std::size_t>(x)],
                               rows[static_cast<std::size_t>(y)]);
            // Mismatches are all counted, but only the first three for a frame are printed.
            if (got != want && ++wrong <= 3) {
              ADD_FAILURE() << std::hex << got << " for " << want << std::dec << " at " << x << ","
                            << y;
            }
          }
        }
        EXPECT_EQ(wrong, 0) << source.width << "x" << source.height << " in " << output.width << "x"
                            << output.height;
        EXPECT_EQ(spilled, 0) << "written past the rows";
      }
    }
  }
}

using test::ScopedEnv;

// Finds the host's window by its title, as the test gets no pointer to it from the host. SDL
// returns null for an id not in use, so gaps in the numbering do no harm. The result is null if no
// id below 64 fits.
SDL_Window* FindGameWindow() {
  for (Uint32 id = 1; id < 64; ++id) {
    SDL_Window* window = SDL_GetWindowFromID(id);
    if (window != nullptr && std::string(SDL_GetWindowTitle(window)) == "Prismatollo") {
      return window;
    }
  }
  return nullptr;
}

// With only software GL about, the window draws with SDL's software
// renderer, and its pixels are the CPU-filtered picture, letterboxed in black.
TEST(WindowHostWithoutGpu, ShowsTheCpuFilteredPictureLetterboxed) {
  // The variables are set before OpenWindow, because SDL consults them while starting video and
  // creating a renderer. The offscreen driver lets the test run without a screen.
  const ScopedEnv driver("SDL_VIDEODRIVER", "offscreen");
  const ScopedEnv software("LIBGL_ALWAYS_SOFTWARE", "1");
  const ScopedEnv renderer("SDL_RENDER_DRIVER", nullptr);
  const ScopedEnv acceleration("SDL_FRAMEBUFFER_ACCELERATION", nullptr);
  // The process id in the name keeps test processes running at the same time from sharing a trace
  // file.
  const std::filesystem::path trace =
      std::filesystem::temp_directory_path() / ("prismatollo-resample-" + std::to_string(getpid()));
  Options options;
  options.mute = true;
  // The trace is how the test learns which renderer was chosen.
  options.trace = trace.string();
  RunOutputs outputs;
  HostOpening opening = OpenWindow(options, outputs);
  ASSERT_NE(opening.host, nullptr) << opening.reason;
  // The host must stay alive to the end of the test, since the window and its surface are read
  // further down.
  std::unique_ptr<Host> host = std::move(opening.host);
  std::string line;
  {
    std::ifstream in(trace);
    std::getline(in, line);
    // The second read overwrites the first, so it is the trace's second line that gets checked.
    std::getline(in, line);
  }
  std::filesystem::remove(trace);
  // Searching backwards from position 0 can match only at the start of the line, so this is a
  // prefix test.
  EXPECT_EQ(line.rfind("renderer software", 0), 0u) << line;

  Display display;
  KeyBuffer keys;
  display.SetScreenMode(ScreenMode::Vga320x200);
  display.FillBox({0, 0}, {159, 99}, 4);
  display.FillBox({200, 120}, {203, 121}, 14);
  // One call must be enough to bring the display's content into the window, as the pixels are read
  // straight afterwards.
  host->Idle(display, keys);

  SDL_Window* window = FindGameWindow();
  ASSERT_NE(window, nullptr);
  SDL_Surface* surface = SDL_GetWindowSurface(window);
  ASSERT_NE(surface, nullptr) << SDL_GetError();
  // The comparison below reads the surface as 32-bit words, so any other format has to stop the
  // test first.
  ASSERT_EQ(surface->format->format, SDL_PIXELFORMAT_RGB888);  // 0x00RRGGBB words

  Frame frame;
  // The expected picture is made by the same rendering, palette and filter functions the other
  // tests cover. What is tested here is that the host puts that picture, unchanged, in the right
  // place.
  display.Render(frame);
  ArgbPalette argb{};
  PaletteToArgb(frame.palette, argb);
  // Plans for the surface's actual size, whatever window size the host chose.
  const ScalePlan plan =
      PlanScaling({frame.width, frame.height}, {surface->w, surface->h}, kLargeTextureSide);
  std::vector<std::uint32_t> expected(static_cast<std::size_t>(plan.picture.width) *
                                      static_cast<std::size_t>(plan.picture.height));
  ResampleScratch scratch;
  ResampleFrameToArgb(frame, argb, plan, expected, plan.picture.width, scratch);

  int wrong = 0;
  for (int y = 0; y < surface->h; ++y) {
    // SDL gives the pitch in bytes, so the row's address is worked out on a byte pointer before it
    // is read as words.
    const auto* row =
        reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(surface->pixels) +
                                               static_cast<std::ptrdiff_t>(y) * surface->pitch);
    for (int x = 0; x < surface->w; ++x) {
      const int px = x - plan.picture.x;
      const int py = y - plan.picture.y;
      const bool inside = px >= 0 && py >= 0 && px < plan.picture.width && py < plan.picture.height;
      // The picture buffer is indexed only for positions inside it; everything around the picture
      // must be black.
      const std::uint32_t want =
          inside ? expected[static_cast<std::size_t>(py * plan.picture.width + px)] : 0xFF000000u;
      // The surface's top byte carries no colour in this format, so only the lower 24 bits are
      // compared.
      if ((row[x] & 0xFFFFFFu) != (want & 0xFFFFFFu)) ++wrong;
    }
  }
  EXPECT_EQ(wrong, 0);
}

}  // namespace
}  // namespace prismatollo

#endif  // PRISMATOLLO_HAS_WINDOW
