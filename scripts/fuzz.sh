#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs them: whole runs of the program
# on fuzzed key scripts, then the terminal's key decoder on fuzzed byte
# streams (decoded whole and split across reads, which must agree).
#   scripts/fuzz.sh            fuzz each for 60 seconds
#   scripts/fuzz.sh SECONDS    fuzz each for that long
#   scripts/fuzz.sh -runs=N    run each corpus, then N fuzzed inputs each (CI)
# New inputs go to build-fuzz/corpus and build-fuzz/keys_corpus (the
# committed fuzz/corpus and fuzz/keys_corpus are only read); a crash, leak,
# hang or disagreement is saved in build-fuzz/artifacts and makes the
# script fail. Replay one with: build-fuzz/fuzz/prismatollo_fuzz FILE (or
# prismatollo_keys_fuzz).
set -euo pipefail
cd "$(dirname "$0")/.."

limit=(-max_total_time=60)
case "${1:-}" in
  "") ;;
  -runs=*) limit=("$1") ;;
  *[!0-9]* | 0) echo "usage: scripts/fuzz.sh [seconds|-runs=N]" >&2; exit 2 ;;
  *) limit=(-max_total_time="$1") ;;
esac

# Line tables are all the debug information a report's stack reads.
build=build-fuzz
CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -gline-tables-only -DNDEBUG" -DPRISMATOLLO_FUZZ=ON \
  -DPRISMATOLLO_WINDOW=OFF -DPRISMATOLLO_TESTS=OFF -DPRISMATOLLO_BENCHMARKS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target prismatollo_fuzz prismatollo_keys_fuzz

mkdir -p "$build/corpus" "$build/keys_corpus" "$build/artifacts"
export ASAN_OPTIONS=detect_leaks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
# A run takes milliseconds of CPU; the targets end one that spends 20 s of
# CPU as hung (fuzz/unit_cpu_limit.h). libFuzzer's own limit counts passing
# time, which a run at the lowest priority beside busier work spends
# waiting: it only backs that up, for a run that waits for ever.
hangSeconds=600
"$build/fuzz/prismatollo_fuzz" "${limit[@]}" -max_len=1024 -timeout="$hangSeconds" -rss_limit_mb=2048 \
  -print_final_stats=1 -artifact_prefix="$build/artifacts/" "$build/corpus" fuzz/corpus
echo "== the terminal's key decoder, whole against split"
exec "$build/fuzz/prismatollo_keys_fuzz" "${limit[@]}" -max_len=512 -timeout="$hangSeconds" -rss_limit_mb=2048 \
  -print_final_stats=1 -artifact_prefix="$build/artifacts/keys-" "$build/keys_corpus" fuzz/keys_corpus
