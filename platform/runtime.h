// Run-time services of the virtual PC: the fatal errors, the random
// generator and the way a host ends a run.
#pragma once

#include <cstdint>
#include <exception>
#include <string_view>

namespace prismatollo {

// The fatal error numbers that the game can meet, each with its message.
enum class ErrorCode : int {
  IllegalFunctionCall = 5,
  DeviceTimeout = 24,
  DeviceFault = 25,
  OutOfPaper = 27,
  DeviceIoError = 57,
  DeviceUnavailable = 68,
};

// "Illegal function call" and so on, as the run-time prints them.
std::string_view ErrorMessage(ErrorCode code);

// A failure of the platform. The screen loop catches it and writes the
// fatal error report; nothing else catches it.
class FatalError : public std::exception {
 public:
  explicit FatalError(ErrorCode code) : code_(code) {}
  ErrorCode code() const { return code_; }
  int number() const { return static_cast<int>(code_); }
  const char* what() const noexcept override;

 private:
  ErrorCode code_;
};

[[noreturn]] void RaiseFatal(ErrorCode code);

// An argument out of range is "Illegal function call" (error 5).
inline void RequireInRange(bool condition) {
  if (!condition) RaiseFatal(ErrorCode::IllegalFunctionCall);
}

// Thrown by a host to end the run at once (window closed, keys of a
// script ran out, a signal). Unwinds to the screen loop.
struct ProgramEnd {
  int status = 0;
};

// RandomUnit: uniform in [0, 1) in steps of 2^-24, from a 24-bit linear
// congruential generator seeded from the time of day.
class RandomGenerator {
 public:
  void Seed(std::uint32_t seed);
  float Next();

 private:
  std::uint32_t state_ = 0x50000;
};

}  // namespace prismatollo
