// What a whole scripted run costs in wall time on the headless host: the
// intro with its music, a challenge with a few adjustments, its verdict,
// the help page, the credits, the appeal and the printed order form, all in
// virtual time.
#include <benchmark/benchmark.h>

#include "app/screen_loop.h"
#include "host/common/key_script.h"
#include "host/headless/headless_host.h"
#include "platform/pc.h"

namespace prismatollo {
namespace {

// Keys typed during the intro wait in the buffer; the menu acts on them.
constexpr const char* kWholeRun = "1 2 2 3 q w e ENTER SPACE 2 ENTER 3 d";

void BM_WholeHeadlessRun(benchmark::State& state) {
  const KeyScript script = ParseKeyScript(kWholeRun);
  for (auto _ : state) {
    HeadlessHost host(script);
    PcSettings settings;
    settings.printer = "/dev/null";
    Pc pc(host, settings);
    const int status = RunProgram(pc);
    if (status != 0 || host.itemsLeft() != 0)
      state.SkipWithError("the run did not end as scripted");
    benchmark::DoNotOptimize(status);
  }
}
BENCHMARK(BM_WholeHeadlessRun)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace prismatollo
