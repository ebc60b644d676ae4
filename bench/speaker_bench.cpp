// What the audio callback costs: one device buffer of the band-limited
// speaker, for the lowest note the game plays (the most harmonics) and a
// high one, and that it allocates nothing.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/allocation_counter.h"
#include "host/common/speaker_synth.h"

namespace prismatollo {
namespace {

void BM_SpeakerBuffer(benchmark::State& state) {
  const int frequencyHz = static_cast<int>(state.range(0));
  SpeakerSynth synth;
  std::vector<float> buffer(kSpeakerBufferSamples);
  const std::int64_t before = bench::AllocationCount();
  for (auto _ : state) {
    if (synth.idle()) synth.Queue({frequencyHz, 1'000'000});
    synth.Render(buffer);
    benchmark::DoNotOptimize(buffer.data());
  }
  state.counters["allocs_per_buffer"] =
      benchmark::Counter(static_cast<double>(bench::AllocationCount() - before) /
                         static_cast<double>(state.iterations()));
  // Share of real time one buffer's sound takes to make.
  state.counters["buffer_us"] =
      benchmark::Counter(static_cast<double>(kSpeakerBufferSamples) * 1e6 / kSpeakerSampleRateHz);
  state.SetItemsProcessed(state.iterations() * kSpeakerBufferSamples);
}
BENCHMARK(BM_SpeakerBuffer)->Arg(87)->Arg(262)->Arg(4186);

}  // namespace
}  // namespace prismatollo
