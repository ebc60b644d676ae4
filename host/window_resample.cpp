#include "host/window_resample.h"

#include <algorithm>

namespace prismatollo {

namespace {

constexpr int kWeightOne = 1 << kResampleWeightBits;
constexpr int kChannels = 3;
constexpr int kRedShift = 16;
constexpr int kGreenShift = 8;
constexpr std::uint32_t kOpaque = 0xFF000000u;
constexpr std::uint32_t kChannelMask = 0xFFu;

// One source row filtered across into 8.8 fixed-point channels.
void FilterRow(const Frame& frame, const ArgbPalette& argb, int row,
               const std::vector<ResampleTap>& columns, std::vector<std::uint16_t>& filtered) {
  const std::uint8_t* pixels =
      frame.pixels.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(frame.width);
  filtered.resize(columns.size() * kChannels);
  std::uint16_t* into = filtered.data();
  for (const ResampleTap& tap : columns) {
    const std::uint32_t a = argb[pixels[tap.first]];
    const std::uint32_t b = argb[pixels[tap.second]];
    const std::uint32_t keep = static_cast<std::uint32_t>(kWeightOne - tap.weight);
    const std::uint32_t take = static_cast<std::uint32_t>(tap.weight);
    for (const int shift : {kRedShift, kGreenShift, 0}) {
      *into++ = static_cast<std::uint16_t>(((a >> shift) & kChannelMask) * keep +
                                           ((b >> shift) & kChannelMask) * take);
    }
  }
}

const std::vector<std::uint16_t>& FilteredRow(const Frame& frame, const ArgbPalette& argb, int row,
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

  constexpr std::uint32_t kRound = 1u << (2 * kResampleWeightBits - 1);
  for (int y = 0; y < height; ++y) {
    const ResampleTap& tap = scratch.rows[static_cast<std::size_t>(y)];
    const std::uint16_t* top = FilteredRow(frame, argb, tap.first, tap.second, scratch).data();
    const std::uint16_t* bottom = FilteredRow(frame, argb, tap.second, tap.first, scratch).data();
    const std::uint32_t keep = static_cast<std::uint32_t>(kWeightOne - tap.weight);
    const std::uint32_t take = static_cast<std::uint32_t>(tap.weight);
    std::uint32_t* into =
        out.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(pitchPixels);
    for (int x = 0; x < width; ++x, top += kChannels, bottom += kChannels) {
      std::uint32_t pixel = kOpaque;
      int channel = 0;
      for (const int shift : {kRedShift, kGreenShift, 0}) {
        const std::uint32_t value =
            (top[channel] * keep + bottom[channel] * take + kRound) >> (2 * kResampleWeightBits);
        pixel |= value << shift;
        ++channel;
      }
      into[x] = pixel;
    }
  }
}

}  // namespace prismatollo
