// What a present costs the CPU: the display's picture rendered into a kept
// frame, compared with the picture on show, and turned into window pixels
// through the palette; and that none of it allocates once warmed up.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/allocation_counter.h"
#include "host/common/picture_argb.h"
#include "host/common/picture_resample.h"
#include "host/common/picture_scaler.h"
#include "platform/display.h"

namespace prismatollo {
namespace {

constexpr std::size_t kStreamPixels = static_cast<std::size_t>(kMaxWidth) * kMaxHeight;

// A 640 x 480 picture in all 16 attributes of mode 12, not uniform, so no
// branch or cache trick flatters the lookup.
Frame Mode12Frame() {
  Frame frame;
  frame.mode = ScreenMode::Vga640x480;
  frame.width = kMaxWidth;
  frame.height = kMaxHeight;
  frame.pixels.resize(kStreamPixels);
  std::uint32_t state = 12345;
  for (std::uint8_t& pixel : frame.pixels) {
    state = state * 1103515245u + 12345u;
    pixel = static_cast<std::uint8_t>((state >> 16) & 15u);
  }
  frame.palette = DefaultPalette();
  return frame;
}

void ReportAllocations(benchmark::State& state, std::int64_t before) {
  state.counters["allocs_per_frame"] =
      benchmark::Counter(static_cast<double>(bench::AllocationCount() - before) /
                         static_cast<double>(state.iterations()));
}

// The conversion the window host runs on each changed frame: the palette
// once, then one lookup per pixel into the locked texture.
void BM_ConvertMode12Frame(benchmark::State& state) {
  const Frame frame = Mode12Frame();
  std::vector<std::uint32_t> texture(kStreamPixels);
  ArgbPalette argb{};
  const std::int64_t before = bench::AllocationCount();
  for (auto _ : state) {
    PaletteToArgb(frame.palette, argb);
    ConvertFrameToArgb(frame, argb, texture, kMaxWidth);
    benchmark::DoNotOptimize(texture.data());
    benchmark::ClobberMemory();
  }
  ReportAllocations(state, before);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kStreamPixels));
}
BENCHMARK(BM_ConvertMode12Frame);

// The whole CPU side of a present for each mode: Render into the kept
// frame after a palette change, compare with the frame on show, convert.
void BM_RenderCompareConvert(benchmark::State& state) {
  const int mode = static_cast<int>(state.range(0));
  Display display;
  display.SetScreenMode(static_cast<ScreenMode>(mode));
  if (mode != 0) {
    display.FillBox({10, 10}, {display.width() / 2, display.height() / 2}, 1);
    display.DrawCircle({display.width() / 2, display.height() / 2}, display.height() / 4, 5);
  }
  display.LocateCursor(2, 2);
  display.PrintText("Prismatollo", TextEnd::SameLine);
  Frame rendered;
  Frame shown;
  display.Render(rendered);
  display.Render(shown);
  std::vector<std::uint32_t> texture(kStreamPixels);
  ArgbPalette argb{};
  int level = 0;
  const std::int64_t before = bench::AllocationCount();
  for (auto _ : state) {
    level = (level + 1) & 63;
    display.SetPaletteEntry(1, level);  // what the challenge does on a key
    display.Render(rendered);
    const bool same = rendered.palette == shown.palette && rendered.pixels == shown.pixels;
    benchmark::DoNotOptimize(same);
    std::swap(rendered, shown);
    PaletteToArgb(shown.palette, argb);
    ConvertFrameToArgb(shown, argb, texture, shown.width);
    benchmark::DoNotOptimize(texture.data());
    benchmark::ClobberMemory();
  }
  ReportAllocations(state, before);
  state.SetItemsProcessed(state.iterations() * shown.width * shown.height);
  state.SetLabel("mode " + std::to_string(mode) + ", " + std::to_string(shown.width) + "x" +
                 std::to_string(shown.height));
}
BENCHMARK(BM_RenderCompareConvert)->Arg(12)->Arg(13)->Arg(0);

// The picture made on the CPU when no GPU can be reached: a 640 x 480 frame
// straight to the letterbox of a 960 x 720 window, of a 1280 x 960 one (whole
// factors only) and of a 1920 x 1080 fullscreen, whole-factor copies and
// linear filtering included.
void BM_ResampleMode12Frame(benchmark::State& state) {
  const Frame frame = Mode12Frame();
  const PixelSize output{static_cast<int>(state.range(0)), static_cast<int>(state.range(1))};
  const ScalePlan plan = PlanScaling({frame.width, frame.height}, output, 16384);
  std::vector<std::uint32_t> picture(static_cast<std::size_t>(plan.picture.width) *
                                     static_cast<std::size_t>(plan.picture.height));
  ArgbPalette argb{};
  ResampleScratch scratch;
  PaletteToArgb(frame.palette, argb);
  ResampleFrameToArgb(frame, argb, plan, picture, plan.picture.width, scratch);  // warm up
  const std::int64_t before = bench::AllocationCount();
  for (auto _ : state) {
    PaletteToArgb(frame.palette, argb);
    ResampleFrameToArgb(frame, argb, plan, picture, plan.picture.width, scratch);
    benchmark::DoNotOptimize(picture.data());
    benchmark::ClobberMemory();
  }
  ReportAllocations(state, before);
  state.SetLabel(std::to_string(plan.picture.width) + "x" + std::to_string(plan.picture.height));
}
BENCHMARK(BM_ResampleMode12Frame)
    ->Args({960, 720})
    ->Args({1280, 960})
    ->Args({1920, 1080})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace prismatollo
