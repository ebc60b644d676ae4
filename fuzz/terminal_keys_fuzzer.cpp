// The terminal's key decoder under libFuzzer: the input is a byte stream
// as a terminal sends it, with the places where it is split across reads.
// Decoded whole and decoded in pieces (each piece arriving well within the
// wait for the rest of a sequence), it must give the same keys, and
// nothing it is fed may crash it or make it read out of bounds.
//
// The first byte chooses the split: the stream is cut after every byte
// whose value, masked by the first byte, is zero (0: after every byte).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/unit_cpu_limit.h"
#include "host/terminal/terminal_keys.h"
#include "platform/time_units.h"

namespace prismatollo {

namespace {

constexpr std::int64_t kPieceGapUs = 1;  // between two pieces: far inside the wait

// Every key the decoder gives, as "K" and the key's bytes or "C" for
// Ctrl+C, once everything it was fed has come and every wait is over.
void Drain(TerminalKeyDecoder& decoder, std::int64_t nowUs, std::vector<std::string>& keys) {
  TerminalKey key;
  while (decoder.NextAt(key, nowUs)) {
    keys.push_back(key.kind == TerminalKey::Kind::Interrupt ? std::string("C")
                                                            : "K" + std::string(key.key.view()));
  }
}

}  // namespace

}  // namespace prismatollo

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace prismatollo;
  const UnitCpuLimit limit(kFuzzHangCpu);
  if (size < 1) return 0;
  const std::uint8_t splitMask = data[0];
  const std::string_view stream(reinterpret_cast<const char*>(data + 1), size - 1);

  std::vector<std::string> whole;
  TerminalKeyDecoder once;
  once.Feed(stream, 0);
  Drain(once, 0, whole);
  const std::int64_t allOverUs = kEscapeWaitUs * static_cast<std::int64_t>(size + 1);
  Drain(once, allOverUs, whole);

  std::vector<std::string> split;
  TerminalKeyDecoder pieces;
  std::int64_t nowUs = 0;
  std::size_t begin = 0;
  for (std::size_t at = 0; at < stream.size(); ++at) {
    if ((static_cast<std::uint8_t>(stream[at]) & splitMask) != 0 && at + 1 < stream.size()) {
      continue;
    }
    pieces.Feed(stream.substr(begin, at + 1 - begin), nowUs);
    Drain(pieces, nowUs, split);
    begin = at + 1;
    nowUs += kPieceGapUs;
  }
  Drain(pieces, allOverUs, split);

  if (whole != split) std::abort();  // a split stream decoded otherwise
  return 0;
}
