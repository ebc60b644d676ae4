// The picture made on the CPU, for renderers without a GPU behind them:
// the same two steps as the GPU path (nearest-neighbour by whole factors,
// then linear filtering over the rest), straight from the indexed pixels to
// the letterboxed size.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "host/common/picture_argb.h"
#include "host/common/picture_scaler.h"
#include "platform/display.h"

namespace prismatollo {

// Fractional bits of a filter weight: the 8 bits of sub-texel precision
// of GPU texture filtering.
constexpr int kResampleWeightBits = 8;

// One output column or row: the two source pixels it blends and the share
// of the second, in 1/256.
struct ResampleTap {
  int first = 0;
  int second = 0;
  int weight = 0;
  bool operator==(const ResampleTap&) const = default;
};

// The taps of `outputLength` pixels filtered linearly from an intermediate
// of `sourceLength * factor` pixels, each a nearest-neighbour copy of the
// source: sample points at pixel centres, clamped at the edges.
void PlanResampleTaps(int sourceLength, int factor, int outputLength,
                      std::vector<ResampleTap>& taps);

// Buffers kept from frame to frame, so that a frame allocates nothing.
struct ResampleScratch {
  std::vector<ResampleTap> columns;
  std::vector<ResampleTap> rows;
  // The column taps laid out for straight loops: the first source pixel
  // of each column, its weights repeated for each byte of a pixel, and the
  // columns that blend in a second pixel, with that pixel.
  std::vector<int> columnFirst;
  std::vector<std::uint16_t> columnKeep;
  std::vector<std::uint16_t> columnTake;
  std::vector<int> blendedColumns;
  std::vector<int> blendedSecond;
  // One source row picked by column: the first pixels, and the second
  // pixels where there is one (elsewhere their weight is 0).
  std::vector<std::uint32_t> firstPixels;
  std::vector<std::uint32_t> secondPixels;
  // Two source rows filtered across, each byte an unrounded 8.8 value.
  std::vector<std::uint16_t> acrossRows[2];
  int acrossRowIndex[2] = {-1, -1};
};

// Writes the `plan.picture` width x height pixels of `frame` into `out`,
// whose rows are `pitchPixels` apart. `out` must hold
// pitchPixels * (height - 1) + width values.
void ResampleFrameToArgb(const Frame& frame, const ArgbPalette& argb, const ScalePlan& plan,
                         std::span<std::uint32_t> out, int pitchPixels, ResampleScratch& scratch);

}  // namespace prismatollo
