/*
 * Turns a frame of palette indices into ARGB pixels of the plan's picture size, as if it had been
 * enlarged by a whole factor and then filtered linearly, but without building the enlarged
 * picture. Each output column and row first gets a tap: two source indices and the weight of the
 * second. Source rows are then filtered across when an output row needs them, kept in two slots,
 * and blended down in pairs. The scratch object carries the taps, column lists and kept rows
 * between these steps, so the columns must be planned before a row is filtered.
 */
#include "host/window_resample.h"

#include <algorithm>
#include <cstring>

namespace prismatollo {

namespace {

constexpr int kWeightOne = 1 << kResampleWeightBits;
constexpr std::size_t kBytesPerPixel = sizeof(std::uint32_t);
// Loops run in blocks of a fixed length, which the compiler turns into
// vector code, then finish one element at a time.
constexpr std::size_t kBlock = 32;

// Every byte of a pixel is filtered the same way (alpha 255 stays 255), so
// the pixels are handled as runs of bytes in 16-bit arithmetic: a byte
// times a weight of at most 256 fits.
std::uint8_t* BytesOf(std::uint32_t* pixels) {
  return reinterpret_cast<std::uint8_t*>(pixels);
}

// `keep` and `take` must add up to 256: the largest sum is then 255 * 256 = 65280, which fits 16
// bits. Blending 200 and 100 with weights 192 and 64 gives 44800, which is 175 in 8.8.
constexpr std::uint16_t ExactByte(std::uint8_t a, std::uint8_t b, std::uint16_t keep,
                                  std::uint16_t take) {
  return static_cast<std::uint16_t>(a * keep + b * take);
}

// Adding half before the shift rounds to nearest. The largest input, 65280, becomes 65408 and
// still shifts down to 255, so no clamp is needed.
constexpr std::uint8_t RoundByte(std::uint16_t exact) {
  return static_cast<std::uint8_t>((exact + kWeightOne / 2) >> kResampleWeightBits);
}

constexpr std::uint8_t BlendByte(std::uint8_t a, std::uint8_t b, std::uint16_t keep,
                                 std::uint16_t take) {
  return static_cast<std::uint8_t>(
      static_cast<std::uint16_t>(a * keep + b * take + kWeightOne / 2) >> kResampleWeightBits);
}

// The inputs already have 8 fraction bits and the weights add 8 more, hence the shift by 16. The
// largest sum, 65280 * 256 plus the rounding half, is 16744448: it needs 32-bit arithmetic and
// still yields 255.
constexpr std::uint8_t BlendExactByte(std::uint16_t a, std::uint16_t b, std::uint32_t keep,
                                      std::uint32_t take) {
  constexpr int kFractionBits = 2 * kResampleWeightBits;
  constexpr std::uint32_t kRound = 1u << (kFractionBits - 1);
  return static_cast<std::uint8_t>((a * keep + b * take + kRound) >> kFractionBits);
}

// a * keep + b * take per byte, unrounded 8.8.
void BlendBytesExact(const std::uint8_t* __restrict a, const std::uint8_t* __restrict b,
                     const std::uint16_t* __restrict keep, const std::uint16_t* __restrict take,
                     std::size_t count, std::uint16_t* __restrict into) {
  std::size_t i = 0;
  for (; i + kBlock <= count; i += kBlock) {
    for (std::size_t j = i; j < i + kBlock; ++j) into[j] = ExactByte(a[j], b[j], keep[j], take[j]);
  }
  for (; i < count; ++i) into[i] = ExactByte(a[i], b[i], keep[i], take[i]);
}

// 8.8 values rounded to bytes.
void RoundBytes(const std::uint16_t* __restrict exact, std::size_t count,
                std::uint8_t* __restrict into) {
  std::size_t i = 0;
  for (; i + kBlock <= count; i += kBlock) {
    for (std::size_t j = i; j < i + kBlock; ++j) into[j] = RoundByte(exact[j]);
  }
  for (; i < count; ++i) into[i] = RoundByte(exact[i]);
}

// Two rows of bytes blended down, (a * keep + b * take) / 256 rounded:
// exact for the columns that copy a single source pixel.
void BlendRowBytes(const std::uint8_t* __restrict top, const std::uint8_t* __restrict bottom,
                   std::uint16_t keep, std::uint16_t take, std::size_t count,
                   std::uint8_t* __restrict into) {
  std::size_t i = 0;
  for (; i + kBlock <= count; i += kBlock) {
    for (std::size_t j = i; j < i + kBlock; ++j) into[j] = BlendByte(top[j], bottom[j], keep, take);
  }
  for (; i < count; ++i) into[i] = BlendByte(top[i], bottom[i], keep, take);
}

// Two rows of unrounded 8.8 bytes blended down and rounded once.
void BlendExactBytes(const std::uint16_t* __restrict top, const std::uint16_t* __restrict bottom,
                     std::uint32_t keep, std::uint32_t take, std::size_t count,
                     std::uint8_t* __restrict into) {
  std::size_t i = 0;
  for (; i + kBlock <= count; i += kBlock) {
    for (std::size_t j = i; j < i + kBlock; ++j) {
      into[j] = BlendExactByte(top[j], bottom[j], keep, take);
    }
  }
  for (; i < count; ++i) into[i] = BlendExactByte(top[i], bottom[i], keep, take);
}

// Pixels of one row, picked by index through the palette.
void GatherPixels(const std::uint8_t* __restrict pixels, const ArgbPalette& argb,
                  const int* __restrict sources, std::size_t count,
                  std::uint32_t* __restrict into) {
  // The indices come from the taps, whose clamp in PlanResampleTaps keeps them inside the source
  // row.
  for (std::size_t i = 0; i < count; ++i) into[i] = argb[pixels[sources[i]]];
}

// `values` written to the columns `at`.
void ScatterPixels(const std::uint32_t* __restrict values, const int* __restrict at,
                   std::size_t count, std::uint32_t* __restrict into) {
  for (std::size_t i = 0; i < count; ++i) into[at[i]] = values[i];
}

// The per-frame lists of the blended columns.
void PlanBlendedColumns(ResampleScratch& scratch) {
  scratch.columnSources.clear();
  scratch.blendedColumns.clear();
  scratch.blendedFirst.clear();
  scratch.blendedSecond.clear();
  scratch.blendedKeep.clear();
  scratch.blendedTake.clear();
  for (std::size_t x = 0; x < scratch.columns.size(); ++x) {
    const ResampleTap& tap = scratch.columns[x];
    // Every column gets a source here, blended or not, so that one gather fills the whole row and
    // only the blended columns have to be written again.
    scratch.columnSources.push_back(tap.first);
    if (tap.weight == 0) continue;
    scratch.blendedColumns.push_back(static_cast<int>(x));
    scratch.blendedFirst.push_back(tap.first);
    scratch.blendedSecond.push_back(tap.second);
    // The weights are repeated for each of a pixel's four bytes, so that the byte loops can index
    // them in step with the pixel data.
    for (std::size_t byte = 0; byte < kBytesPerPixel; ++byte) {
      scratch.blendedKeep.push_back(static_cast<std::uint16_t>(kWeightOne - tap.weight));
      scratch.blendedTake.push_back(static_cast<std::uint16_t>(tap.weight));
    }
  }
  const std::size_t blendedCount = scratch.blendedColumns.size();
  scratch.firstPixels.resize(blendedCount);
  scratch.secondPixels.resize(blendedCount);
}

// One source row filtered across. Columns that copy a single source pixel
// are that pixel exactly; the blended ones are kept unrounded as well, for
// the rows that blend this row with another.
void FilterRowAcross(const Frame& frame, const ArgbPalette& argb, int row, ResampleScratch& scratch,
                     std::vector<std::uint32_t>& across, std::vector<std::uint16_t>& exact) {
  const std::uint8_t* pixels =
      frame.pixels.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(frame.width);
  const std::size_t width = scratch.columns.size();
  const std::size_t blendedCount = scratch.blendedColumns.size();
  const std::size_t blendedBytes = blendedCount * kBytesPerPixel;
  across.resize(width);
  exact.resize(blendedBytes);
  GatherPixels(pixels, argb, scratch.columnSources.data(), width, across.data());
  if (blendedCount == 0) return;
  GatherPixels(pixels, argb, scratch.blendedFirst.data(), blendedCount, scratch.firstPixels.data());
  GatherPixels(pixels, argb, scratch.blendedSecond.data(), blendedCount,
               scratch.secondPixels.data());
  BlendBytesExact(BytesOf(scratch.firstPixels.data()), BytesOf(scratch.secondPixels.data()),
                  scratch.blendedKeep.data(), scratch.blendedTake.data(), blendedBytes,
                  exact.data());
  // `firstPixels` now serves as output: its source pixels have already gone into `exact` and are
  // not needed again.
  RoundBytes(exact.data(), blendedBytes, BytesOf(scratch.firstPixels.data()));
  ScatterPixels(scratch.firstPixels.data(), scratch.blendedColumns.data(), blendedCount,
                across.data());
}

// Returns the slot that holds `row` filtered across, filtering it only if neither slot has it.
// Going from source rows 3 and 4 to rows 4 and 5, row 4 is found in its slot and row 5 replaces
// row 3.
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

}  // namespace

// Computes one tap per output pixel in whole numbers. For 2 source pixels, factor 2 and 3 outputs,
// the sample points are 1/6, 9/6 and 17/6: the first falls between two copies of source 0, the
// last between two copies of source 1, and the middle one blends both with weight 128.
void PlanResampleTaps(int sourceLength, int factor, int outputLength,
                      std::vector<ResampleTap>& taps) {
  taps.clear();
  // The list is already cleared, so lengths or factors that make no sense leave it empty.
  if (sourceLength <= 0 || factor <= 0 || outputLength <= 0) return;
  const std::int64_t intermediate = static_cast<std::int64_t>(sourceLength) * factor;
  const std::int64_t twiceOutput = 2 * static_cast<std::int64_t>(outputLength);
  taps.reserve(static_cast<std::size_t>(outputLength));
  for (int i = 0; i < outputLength; ++i) {
    // The sample point in intermediate pixels, times 2 * outputLength:
    // (i + 1/2) * intermediate / outputLength - 1/2.
    const std::int64_t point = (2 * static_cast<std::int64_t>(i) + 1) * intermediate -
                               static_cast<std::int64_t>(outputLength);
    // Rounds down for negative points too, where plain division would round towards zero. They
    // occur when the output is longer than the intermediate: -1 over 6 gives whole -1 and rest 5,
    // which keeps the weight from going negative.
    std::int64_t whole =
        point >= 0 ? point / twiceOutput : -((-point + twiceOutput - 1) / twiceOutput);
    const std::int64_t rest = point - whole * twiceOutput;
    int weight = static_cast<int>((rest * kWeightOne + twiceOutput / 2) / twiceOutput);
    // Rounding can lift the weight to a full 256, as with rest 1999 of 2000. That is the next
    // pixel alone, so the tap moves there with weight 0.
    if (weight == kWeightOne) {
      ++whole;
      weight = 0;
    }
    // Points beyond either end repeat the edge pixel; dividing by the factor then leads from an
    // intermediate pixel back to the source pixel it copies.
    const auto sourceOf = [&](std::int64_t at) {
      return static_cast<int>(std::clamp<std::int64_t>(at, 0, intermediate - 1) / factor);
    };
    ResampleTap tap{sourceOf(whole), sourceOf(whole + 1), weight};
    // These two lines give each plain copy a single form: equal indices and weight 0. Later code
    // relies on it to skip blending and to recognise equal rows by comparing taps.
    if (tap.weight == 0) tap.second = tap.first;
    if (tap.first == tap.second) tap.weight = 0;
    taps.push_back(tap);
  }
}

// `out` must have room for the picture's rows at `pitchPixels`, which counts pixels and not bytes.
// An empty picture, or a frame with fewer pixels than its size calls for, returns with `out`
// untouched.
void ResampleFrameToArgb(const Frame& frame, const ArgbPalette& argb, const ScalePlan& plan,
                         std::span<std::uint32_t> out, int pitchPixels, ResampleScratch& scratch) {
  const int width = plan.picture.width;
  const int height = plan.picture.height;
  if (frame.width <= 0 || frame.height <= 0 || width <= 0 || height <= 0) return;
  if (frame.pixels.size() <
      static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height)) {
    return;
  }
  // The whole factor is worked out again from the plan: an intermediate width of 960 over a frame
  // width of 320 gives 3. An intermediate smaller than the frame counts as factor 1.
  PlanResampleTaps(frame.width, std::max(plan.intermediate.width / frame.width, 1), width,
                   scratch.columns);
  PlanResampleTaps(frame.height, std::max(plan.intermediate.height / frame.height, 1), height,
                   scratch.rows);
  PlanBlendedColumns(scratch);
  // The slots still hold rows of an earlier call, perhaps with other pixels, colours or columns.
  // No source row is -1, so they are filtered afresh.
  scratch.acrossRowIndex[0] = scratch.acrossRowIndex[1] = -1;

  const std::size_t rowBytes = static_cast<std::size_t>(width) * kBytesPerPixel;
  const std::size_t blendedCount = scratch.blendedColumns.size();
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
    previous = into;
    // Each of the two lookups names the other's row as the one to keep; otherwise filtering one
    // could overwrite the row it is to be blended with.
    const int top = AcrossSlot(frame, argb, tap.first, tap.second, scratch);
    if (tap.weight == 0) {
      std::memcpy(into, scratch.acrossRows[top].data(), rowBytes);
      continue;
    }
    const int bottom = AcrossSlot(frame, argb, tap.second, tap.first, scratch);
    const auto take = static_cast<std::uint16_t>(tap.weight);
    const auto keep = static_cast<std::uint16_t>(kWeightOne - tap.weight);
    // This works on rounded bytes, which for blended columns would round twice: 100.5 and 100.25
    // become 101 and 100, and their even blend 101, where the true 100.375 rounds to 100. Those
    // columns are therefore overwritten below.
    BlendRowBytes(BytesOf(scratch.acrossRows[top].data()),
                  BytesOf(scratch.acrossRows[bottom].data()), keep, take, rowBytes, BytesOf(into));
    if (blendedCount == 0) continue;
    // The blended columns again from their unrounded values, rounded once.
    BlendExactBytes(scratch.exactColumns[top].data(), scratch.exactColumns[bottom].data(), keep,
                    take, blendedCount * kBytesPerPixel, BytesOf(scratch.firstPixels.data()));
    ScatterPixels(scratch.firstPixels.data(), scratch.blendedColumns.data(), blendedCount, into);
  }
}

}  // namespace prismatollo
