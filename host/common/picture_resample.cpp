#include "host/common/picture_resample.h"

#include <algorithm>
#include <cstring>

namespace prismatollo {

namespace {

constexpr int kWeightOne = 1 << kResampleWeightBits;
constexpr std::size_t kBytesPerPixel = sizeof(std::uint32_t);
constexpr std::uint16_t kLowByte = 0xFF;
// Loops run in blocks of a fixed length, which the compiler turns into
// vector code, then finish one element at a time.
constexpr std::size_t kBlock = 32;

// Every byte of a pixel is filtered the same way (alpha 255 stays 255), so
// pixels are handled as runs of bytes in 16-bit arithmetic.
std::uint8_t* BytesOf(std::uint32_t* pixels) {
  return reinterpret_cast<std::uint8_t*>(pixels);
}

// a * keep + b * take, unrounded 8.8: at most 255 * 256.
constexpr std::uint16_t BlendAcross(std::uint8_t a, std::uint8_t b, std::uint16_t keep,
                                    std::uint16_t take) {
  return static_cast<std::uint16_t>(a * keep + b * take);
}

// An 8.8 value rounded to a byte.
constexpr std::uint8_t RoundByte(std::uint16_t value) {
  return static_cast<std::uint8_t>((value + kWeightOne / 2) >> kResampleWeightBits);
}

// (top * keep + bottom * take + 32768) / 65536 for 8.8 values, in 16-bit
// steps that the compiler vectorises: the high and low bytes of the values
// are blended apart, then the high part, the half and the carried low part
// summed, which is the whole sum / 256, at most 255 * 256 + 128.
constexpr std::uint8_t BlendDown(std::uint16_t top, std::uint16_t bottom, std::uint16_t keep,
                                 std::uint16_t take) {
  const auto high = static_cast<std::uint16_t>((top >> kResampleWeightBits) * keep +
                                               (bottom >> kResampleWeightBits) * take);
  const auto low = static_cast<std::uint16_t>((top & kLowByte) * keep + (bottom & kLowByte) * take);
  const auto sum = static_cast<std::uint16_t>(high + kWeightOne / 2 + (low >> kResampleWeightBits));
  return static_cast<std::uint8_t>(sum >> kResampleWeightBits);
}

void BlendRowAcross(const std::uint8_t* __restrict a, const std::uint8_t* __restrict b,
                    const std::uint16_t* __restrict keep, const std::uint16_t* __restrict take,
                    std::size_t count, std::uint16_t* __restrict into) {
  std::size_t i = 0;
  for (; i + kBlock <= count; i += kBlock) {
    for (std::size_t j = i; j < i + kBlock; ++j) {
      into[j] = BlendAcross(a[j], b[j], keep[j], take[j]);
    }
  }
  for (; i < count; ++i) into[i] = BlendAcross(a[i], b[i], keep[i], take[i]);
}

void RoundRow(const std::uint16_t* __restrict values, std::size_t count,
              std::uint8_t* __restrict into) {
  std::size_t i = 0;
  for (; i + kBlock <= count; i += kBlock) {
    for (std::size_t j = i; j < i + kBlock; ++j) into[j] = RoundByte(values[j]);
  }
  for (; i < count; ++i) into[i] = RoundByte(values[i]);
}

void BlendRowDown(const std::uint16_t* __restrict top, const std::uint16_t* __restrict bottom,
                  std::uint16_t keep, std::uint16_t take, std::size_t count,
                  std::uint8_t* __restrict into) {
  std::size_t i = 0;
  for (; i + kBlock <= count; i += kBlock) {
    for (std::size_t j = i; j < i + kBlock; ++j) into[j] = BlendDown(top[j], bottom[j], keep, take);
  }
  for (; i < count; ++i) into[i] = BlendDown(top[i], bottom[i], keep, take);
}

void PlanColumns(ResampleScratch& scratch) {
  const std::size_t width = scratch.columns.size();
  scratch.columnFirst.resize(width);
  scratch.columnKeep.resize(width * kBytesPerPixel);
  scratch.columnTake.resize(width * kBytesPerPixel);
  scratch.blendedColumns.clear();
  scratch.blendedSecond.clear();
  for (std::size_t x = 0; x < width; ++x) {
    const ResampleTap& tap = scratch.columns[x];
    scratch.columnFirst[x] = tap.first;
    for (std::size_t byte = 0; byte < kBytesPerPixel; ++byte) {
      scratch.columnKeep[x * kBytesPerPixel + byte] =
          static_cast<std::uint16_t>(kWeightOne - tap.weight);
      scratch.columnTake[x * kBytesPerPixel + byte] = static_cast<std::uint16_t>(tap.weight);
    }
    if (tap.weight != 0) {
      scratch.blendedColumns.push_back(static_cast<int>(x));
      scratch.blendedSecond.push_back(tap.second);
    }
  }
  scratch.firstPixels.resize(width);
  scratch.secondPixels.resize(width);
}

// One source row filtered across into unrounded 8.8 bytes.
void FilterRowAcross(const Frame& frame, const ArgbPalette& argb, int row, ResampleScratch& scratch,
                     std::vector<std::uint16_t>& across) {
  const std::uint8_t* __restrict pixels =
      frame.pixels.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(frame.width);
  const std::size_t width = scratch.columnFirst.size();
  across.resize(width * kBytesPerPixel);
  const int* __restrict first = scratch.columnFirst.data();
  std::uint32_t* __restrict firstPixels = scratch.firstPixels.data();
  for (std::size_t x = 0; x < width; ++x) firstPixels[x] = argb[pixels[first[x]]];
  const int* __restrict blended = scratch.blendedColumns.data();
  const int* __restrict second = scratch.blendedSecond.data();
  std::uint32_t* __restrict secondPixels = scratch.secondPixels.data();
  for (std::size_t i = 0; i < scratch.blendedColumns.size(); ++i) {
    secondPixels[blended[i]] = argb[pixels[second[i]]];
  }
  BlendRowAcross(BytesOf(firstPixels), BytesOf(secondPixels), scratch.columnKeep.data(),
                 scratch.columnTake.data(), width * kBytesPerPixel, across.data());
}

// One source row straight into an output row where nothing blends, across
// or down: each pixel is its column's first source pixel as it is (a byte
// a, as the 8.8 value a * 256, rounds back to a).
void PickRow(const Frame& frame, const ArgbPalette& argb, int row, const ResampleScratch& scratch,
             std::uint32_t* __restrict into) {
  const std::uint8_t* __restrict pixels =
      frame.pixels.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(frame.width);
  const std::size_t width = scratch.columnFirst.size();
  const int* __restrict first = scratch.columnFirst.data();
  for (std::size_t x = 0; x < width; ++x) into[x] = argb[pixels[first[x]]];
}

int AcrossSlot(const Frame& frame, const ArgbPalette& argb, int row, int keptRow,
               ResampleScratch& scratch) {
  for (int slot = 0; slot < 2; ++slot) {
    if (scratch.acrossRowIndex[slot] == row) return slot;
  }
  // The slot not holding `keptRow`, which the caller still reads.
  const int slot = scratch.acrossRowIndex[0] == keptRow ? 1 : 0;
  FilterRowAcross(frame, argb, row, scratch, scratch.acrossRows[slot]);
  scratch.acrossRowIndex[slot] = row;
  return slot;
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
  PlanColumns(scratch);
  scratch.acrossRowIndex[0] = scratch.acrossRowIndex[1] = -1;

  const std::size_t rowBytes = static_cast<std::size_t>(width) * kBytesPerPixel;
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
    // Where the width is a whole multiple of the mode's (a window at 2x, say)
    // a row that blends nothing down is only picked.
    if (tap.weight == 0 && scratch.blendedColumns.empty()) {
      PickRow(frame, argb, tap.first, scratch, into);
      continue;
    }
    const int top = AcrossSlot(frame, argb, tap.first, tap.second, scratch);
    if (tap.weight == 0) {
      RoundRow(scratch.acrossRows[top].data(), rowBytes, BytesOf(into));
      continue;
    }
    const int bottom = AcrossSlot(frame, argb, tap.second, tap.first, scratch);
    BlendRowDown(scratch.acrossRows[top].data(), scratch.acrossRows[bottom].data(),
                 static_cast<std::uint16_t>(kWeightOne - tap.weight),
                 static_cast<std::uint16_t>(tap.weight), rowBytes, BytesOf(into));
  }
}

}  // namespace prismatollo
