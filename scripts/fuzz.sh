#!/usr/bin/env bash
# Builds the fuzz target with clang and runs it on fuzzed key scripts.
#   scripts/fuzz.sh            fuzz for 60 seconds
#   scripts/fuzz.sh SECONDS    fuzz for that long
#   scripts/fuzz.sh -runs=N    run the corpus, then N fuzzed inputs (CI)
# New inputs go to build-fuzz/corpus (the committed fuzz/corpus is only
# read); a crash, leak or hang is saved in build-fuzz/artifacts and makes
# the script fail. Replay one with: build-fuzz/fuzz/prismatollo_fuzz FILE
set -euo pipefail
cd "$(dirname "$0")/.."

limit=(-max_total_time=60)
case "${1:-}" in
  "") ;;
  -runs=*) limit=("$1") ;;
  *[!0-9]* | 0) echo "usage: scripts/fuzz.sh [seconds|-runs=N]" >&2; exit 2 ;;
  *) limit=(-max_total_time="$1") ;;
esac

build=build-fuzz
CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPRISMATOLLO_FUZZ=ON \
  -DPRISMATOLLO_WINDOW=OFF -DPRISMATOLLO_TESTS=OFF -DPRISMATOLLO_BENCHMARKS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target prismatollo_fuzz

mkdir -p "$build/corpus" "$build/artifacts"
export ASAN_OPTIONS=detect_leaks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
# A run takes milliseconds; one that takes 20 s has hung.
exec "$build/fuzz/prismatollo_fuzz" "${limit[@]}" -max_len=1024 -timeout=20 -rss_limit_mb=2048 \
  -print_final_stats=1 -artifact_prefix="$build/artifacts/" "$build/corpus" fuzz/corpus
