#include "host/window_resample.h"

#include <algorithm>
#include <cstring>

namespace prismatollo {

namespace {

constexpr int kWeightOne = 1 << kResampleWeightBits;
constexpr std::size_t kChannels = 3;
constexpr int kRedShift = 16;
constexpr int kGreenShift = 8;
constexpr std::uint32_t kOpaque = 0xFF000000u;
constexpr std::uint32_t kChannelMask = 0xFFu;

// One source row filtered across into 8.8 fixed-point channels, each
// channel a run of its own (red, green, blue), so that the rows below
// blend in straight loops.
void FilterRow(const Frame& frame, const ArgbPalette& argb, int row,
               const std::vector<ResampleTap>& columns, std::vector<std::uint32_t>& filtered) {
  const std::uint8_t* pixels =
      frame.pixels.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(frame.width);
  const std::size_t width = columns.size();
  filtered.resize(width * kChannels);
  std::uint32_t* red = filtered.data();
  std::uint32_t* green = red + width;
  std::uint32_t* blue = green + width;
  for (std::size_t x = 0; x < width; ++x) {
    const ResampleTap& tap = columns[x];
    const std::uint32_t a = argb[pixels[tap.first]];
    const std::uint32_t b = argb[pixels[tap.second]];
    const std::uint32_t keep = static_cast<std::uint32_t>(kWeightOne - tap.weight);
    const std::uint32_t take = static_cast<std::uint32_t>(tap.weight);
    const auto blend = [&](int shift) {
      return static_cast<std::uint32_t>(((a >> shift) & kChannelMask) * keep +
                                        ((b >> shift) & kChannelMask) * take);
    };
    red[x] = blend(kRedShift);
    green[x] = blend(kGreenShift);
    blue[x] = blend(0);
  }
}

const std::vector<std::uint32_t>& FilteredRow(const Frame& frame, const ArgbPalette& argb, int row,
                                              int keptRow, ResampleScratch& scratch) {
  for (int slot = 0; slot < 2; ++slot) {
    if (scratch.filteredRowIndex[slot] == row) return scratch.filteredRows[slot];
  }
  // The slot not holding `keptRow`, which the caller still reads.
  const int slot = scratch.filteredRowIndex[0] == keptRow ? 1 : 0;
  FilterRow(frame, argb, row, scratch.columns, scratch.filteredRows[slot]);
  scratch.filteredRowIndex[slot] = row;
  return scratch.filteredRows[slot];
}

// The rows `top` and `bottom` blended down into ARGB pixels, rounded once.
void BlendRows(const std::uint32_t* __restrict top, const std::uint32_t* __restrict bottom,
               std::uint32_t keep, std::uint32_t take, std::size_t count,
               std::uint32_t* __restrict into) {
  constexpr std::uint32_t kRound = 1u << (2 * kResampleWeightBits - 1);
  constexpr int kFractionBits = 2 * kResampleWeightBits;
  const std::uint32_t* __restrict green = top + count;
  const std::uint32_t* __restrict blue = green + count;
  const std::uint32_t* __restrict greenBelow = bottom + count;
  const std::uint32_t* __restrict blueBelow = greenBelow + count;
  for (std::size_t x = 0; x < count; ++x) {
    const std::uint32_t r = (top[x] * keep + bottom[x] * take + kRound) >> kFractionBits;
    const std::uint32_t g = (green[x] * keep + greenBelow[x] * take + kRound) >> kFractionBits;
    const std::uint32_t b = (blue[x] * keep + blueBelow[x] * take + kRound) >> kFractionBits;
    into[x] = kOpaque | r << kRedShift | g << kGreenShift | b;
  }
}

}  // namespace

void PlanResampleTaps(int sourceLength, int factor, int outputLength,
                      std::vector<ResampleTap>& taps) {
  taps.clear();
  if (sourceLength <= 0 || factor <= 0 || outputLength <= 0) return;
  const std::int64_t intermediate = static_cast<std::int64_t>(sourceLength) * factor;
  const std::int64_t twiceOutput = 2 * static_cast<std::int64_t>(outputLength);
  taps.reserve(static_cast<std::size_t>(outputLength));
  for (int i = 0; i < outputLength; ++i) {
    // The sample point in intermediate pixels, times 2 * outputLength:
    // (i + 1/2) * intermediate / outputLength - 1/2.
    const std::int64_t point = (2 * static_cast<std::int64_t>(i) + 1) * intermediate -
                               static_cast<std::int64_t>(outputLength);
    std::int64_t whole =
        point >= 0 ? point / twiceOutput : -((-point + twiceOutput - 1) / twiceOutput);
    const std::int64_t rest = point - whole * twiceOutput;
    int weight = static_cast<int>((rest * kWeightOne + twiceOutput / 2) / twiceOutput);
    if (weight == kWeightOne) {
      ++whole;
      weight = 0;
    }
    const auto sourceOf = [&](std::int64_t at) {
      return static_cast<int>(std::clamp<std::int64_t>(at, 0, intermediate - 1) / factor);
    };
    ResampleTap tap{sourceOf(whole), sourceOf(whole + 1), weight};
    if (tap.weight == 0) tap.second = tap.first;
    if (tap.first == tap.second) tap.weight = 0;
    taps.push_back(tap);
  }
}

void ResampleFrameToArgb(const Frame& frame, const ArgbPalette& argb, const ScalePlan& plan,
                         std::span<std::uint32_t> out, int pitchPixels, ResampleScratch& scratch) {
  const int width = plan.picture.width;
  const int height = plan.picture.height;
  if (frame.width <= 0 || frame.height <= 0 || width <= 0 || height <= 0) return;
  if (frame.pixels.size() <
      static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height)) {
    return;
  }
  PlanResampleTaps(frame.width, std::max(plan.intermediate.width / frame.width, 1), width,
                   scratch.columns);
  PlanResampleTaps(frame.height, std::max(plan.intermediate.height / frame.height, 1), height,
                   scratch.rows);
  scratch.filteredRowIndex[0] = scratch.filteredRowIndex[1] = -1;

  const std::size_t rowBytes = static_cast<std::size_t>(width) * sizeof(std::uint32_t);
  const std::uint32_t* previous = nullptr;
  for (int y = 0; y < height; ++y) {
    const ResampleTap& tap = scratch.rows[static_cast<std::size_t>(y)];
    std::uint32_t* into =
        out.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(pitchPixels);
    // Most rows repeat the one above: a whole-factor copy of one source row.
    if (previous != nullptr && tap == scratch.rows[static_cast<std::size_t>(y - 1)]) {
      std::memcpy(into, previous, rowBytes);
      previous = into;
      continue;
    }
    const std::uint32_t* top = FilteredRow(frame, argb, tap.first, tap.second, scratch).data();
    const std::uint32_t* bottom = FilteredRow(frame, argb, tap.second, tap.first, scratch).data();
    const std::uint32_t keep = static_cast<std::uint32_t>(kWeightOne - tap.weight);
    const std::uint32_t take = static_cast<std::uint32_t>(tap.weight);
    BlendRows(top, bottom, keep, take, static_cast<std::size_t>(width), into);
    previous = into;
  }
}

}  // namespace prismatollo
