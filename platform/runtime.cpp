#include "platform/runtime.h"

namespace prismatollo {

std::string_view ErrorMessage(ErrorCode code) {
  switch (code) {
    case ErrorCode::IllegalFunctionCall:
      return "Illegal function call";
    case ErrorCode::DeviceTimeout:
      return "Device timeout";
    case ErrorCode::DeviceFault:
      return "Device fault";
    case ErrorCode::OutOfPaper:
      return "Out of paper";
    case ErrorCode::DeviceIoError:
      return "Device I/O error";
    case ErrorCode::DeviceUnavailable:
      return "Device unavailable";
  }
  return "Unprintable error";
}

const char* FatalError::what() const noexcept {
  return ErrorMessage(code_).data();
}

void RaiseFatal(ErrorCode code) {
  throw FatalError(code);
}

namespace {
// The virtual PC's 24-bit generator: x <- (x * a + c) mod 2^24.
constexpr std::uint32_t kRandomMultiplier = 16598013;
constexpr std::uint32_t kRandomIncrement = 12820163;
constexpr std::uint32_t kRandomMask = 0xFFFFFF;
}  // namespace

void RandomGenerator::Seed(std::uint32_t seed) {
  // Spread the seed over all 24 bits, so that nearby clock readings start
  // far apart in the sequence.
  std::uint32_t mixed = seed * 0x9E3779B1u;
  mixed ^= mixed >> 15;
  state_ = (mixed ^ (mixed >> 8)) & kRandomMask;
}

float RandomGenerator::Next() {
  state_ = (state_ * kRandomMultiplier + kRandomIncrement) & kRandomMask;
  return static_cast<float>(state_) / static_cast<float>(kRandomMask + 1);
}

}  // namespace prismatollo
