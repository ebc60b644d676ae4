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
constexpr std::uint32_t kRedBlueMask = 0x00FF00FFu;
constexpr std::uint32_t kRedBlueHalf = 0x00800080u;  // rounding, 1/2 in each
constexpr std::size_t kBytesPerPixel = sizeof(std::uint32_t);

// Red and blue of a pixel in the halves of one 32-bit lane, green in
// another, so that two channels blend in one multiplication.
constexpr std::uint32_t RedBlue(std::uint32_t pixel) {
  return pixel & kRedBlueMask;
}
constexpr std::uint32_t Green(std::uint32_t pixel) {
  return (pixel >> kGreenShift) & kChannelMask;
}

// One source row filtered across. Columns that copy a single source pixel
// are that pixel exactly; the blended ones are kept unrounded as well, for
// the rows that blend this row with another.
void FilterRowAcross(const Frame& frame, const ArgbPalette& argb, int row,
                     const ResampleScratch& scratch, std::vector<std::uint32_t>& across,
                     std::vector<std::uint16_t>& exact) {
  const std::uint8_t* __restrict pixels =
      frame.pixels.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(frame.width);
  const std::size_t width = scratch.columns.size();
  const std::size_t blendedCount = scratch.blendedColumns.size();
  across.resize(width);
  exact.resize(blendedCount * kChannels);
  const int* __restrict sources = scratch.columnSources.data();
  std::uint32_t* __restrict into = across.data();
  for (std::size_t x = 0; x < width; ++x) into[x] = argb[pixels[sources[x]]];

  std::uint16_t* __restrict red = exact.data();
  std::uint16_t* __restrict green = red + blendedCount;
  std::uint16_t* __restrict blue = green + blendedCount;
  for (std::size_t i = 0; i < blendedCount; ++i) {
    const std::size_t x = static_cast<std::size_t>(scratch.blendedColumns[i]);
    const ResampleTap& tap = scratch.columns[x];
    const std::uint32_t a = argb[pixels[tap.first]];
    const std::uint32_t b = argb[pixels[tap.second]];
    const auto take = static_cast<std::uint32_t>(tap.weight);
    const std::uint32_t keep = static_cast<std::uint32_t>(kWeightOne) - take;
    // Each channel at most 255 * 256, so the halves never carry.
    const std::uint32_t redBlue = RedBlue(a) * keep + RedBlue(b) * take;
    const std::uint32_t greenOnly = Green(a) * keep + Green(b) * take;
    red[i] = static_cast<std::uint16_t>(redBlue >> kRedShift);
    green[i] = static_cast<std::uint16_t>(greenOnly);
    blue[i] = static_cast<std::uint16_t>(redBlue);
    into[x] = kOpaque | (((redBlue + kRedBlueHalf) >> kResampleWeightBits) & kRedBlueMask) |
              ((greenOnly + kWeightOne / 2) & (kChannelMask << kGreenShift));
  }
}

int AcrossSlot(const Frame& frame, const ArgbPalette& argb, int row, int keptRow,
               ResampleScratch& scratch) {
  for (int slot = 0; slot < 2; ++slot) {
    if (scratch.acrossRowIndex[slot] == row) return slot;
  }
  // The slot not holding `keptRow`, which the caller still reads.
  const int slot = scratch.acrossRowIndex[0] == keptRow ? 1 : 0;
  FilterRowAcross(frame, argb, row, scratch, scratch.acrossRows[slot], scratch.exactColumns[slot]);
  scratch.acrossRowIndex[slot] = row;
  return slot;
}

// Two rows of single-pixel columns blended down, byte by byte: each
// channel (a * keep + b * take) / 256, rounded, which is exact for them.
// Plain 16-bit arithmetic in blocks of a fixed length, which the compiler
// turns into vector code.
void BlendRowBytes(const std::uint8_t* __restrict top, const std::uint8_t* __restrict bottom,
                   std::uint16_t keep, std::uint16_t take, std::size_t count,
                   std::uint8_t* __restrict into) {
  constexpr std::size_t kBlock = 32;
  const auto blend = [keep, take](std::uint8_t a, std::uint8_t b) {
    const auto sum = static_cast<std::uint16_t>(a * keep + b * take + kWeightOne / 2);
    return static_cast<std::uint8_t>(sum >> kResampleWeightBits);
  };
  std::size_t i = 0;
  for (; i + kBlock <= count; i += kBlock) {
    for (std::size_t j = 0; j < kBlock; ++j) into[i + j] = blend(top[i + j], bottom[i + j]);
  }
  for (; i < count; ++i) into[i] = blend(top[i], bottom[i]);
}

// The blended columns of a blended row: four pixels each, rounded once.
void BlendExactColumns(const std::uint16_t* __restrict top, const std::uint16_t* __restrict bottom,
                       std::uint32_t keep, std::uint32_t take, const std::vector<int>& blended,
                       std::uint32_t* __restrict into) {
  constexpr std::uint32_t kRound = 1u << (2 * kResampleWeightBits - 1);
  constexpr int kFractionBits = 2 * kResampleWeightBits;
  const std::size_t count = blended.size();
  const std::uint16_t* __restrict greenTop = top + count;
  const std::uint16_t* __restrict blueTop = greenTop + count;
  const std::uint16_t* __restrict greenBottom = bottom + count;
  const std::uint16_t* __restrict blueBottom = greenBottom + count;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t r = (top[i] * keep + bottom[i] * take + kRound) >> kFractionBits;
    const std::uint32_t g = (greenTop[i] * keep + greenBottom[i] * take + kRound) >> kFractionBits;
    const std::uint32_t b = (blueTop[i] * keep + blueBottom[i] * take + kRound) >> kFractionBits;
    into[blended[i]] = kOpaque | r << kRedShift | g << kGreenShift | b;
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
  scratch.columnSources.clear();
  scratch.blendedColumns.clear();
  for (int x = 0; x < width; ++x) {
    const ResampleTap& tap = scratch.columns[static_cast<std::size_t>(x)];
    scratch.columnSources.push_back(tap.first);
    if (tap.weight != 0) scratch.blendedColumns.push_back(x);
  }
  scratch.acrossRowIndex[0] = scratch.acrossRowIndex[1] = -1;

  const std::size_t rowPixels = static_cast<std::size_t>(width);
  const std::uint32_t* previous = nullptr;
  for (int y = 0; y < height; ++y) {
    const ResampleTap& tap = scratch.rows[static_cast<std::size_t>(y)];
    std::uint32_t* into =
        out.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(pitchPixels);
    // Most rows repeat the one above: a whole-factor copy of one source row.
    if (previous != nullptr && tap == scratch.rows[static_cast<std::size_t>(y - 1)]) {
      std::memcpy(into, previous, rowPixels * kBytesPerPixel);
      previous = into;
      continue;
    }
    previous = into;
    const int top = AcrossSlot(frame, argb, tap.first, tap.second, scratch);
    if (tap.weight == 0) {
      std::memcpy(into, scratch.acrossRows[top].data(), rowPixels * kBytesPerPixel);
      continue;
    }
    const int bottom = AcrossSlot(frame, argb, tap.second, tap.first, scratch);
    const auto take = static_cast<std::uint16_t>(tap.weight);
    const auto keep = static_cast<std::uint16_t>(kWeightOne - tap.weight);
    BlendRowBytes(reinterpret_cast<const std::uint8_t*>(scratch.acrossRows[top].data()),
                  reinterpret_cast<const std::uint8_t*>(scratch.acrossRows[bottom].data()), keep,
                  take, rowPixels * kBytesPerPixel, reinterpret_cast<std::uint8_t*>(into));
    BlendExactColumns(scratch.exactColumns[top].data(), scratch.exactColumns[bottom].data(), keep,
                      take, scratch.blendedColumns, into);
  }
}

}  // namespace prismatollo
