#!/usr/bin/env bash
# Sets up what is missing, builds everything and runs the whole test suite,
# then the same tests under the sanitizers, then a short fuzz run.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs=$(nproc)

echo "== the Python tests, benchmarks and scripts under flake8"
/usr/bin/python3 -m flake8

echo "== the page's scripts under ESLint (eslint.config.mjs)"
node_modules/.bin/eslint --max-warnings 0 host/web/*.js host/web/site/*.js

echo "== build and test"
# Tests and benchmarks on, whatever scripts/play.sh set up in build/ before.
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPRISMATOLLO_TESTS=ON -DPRISMATOLLO_BENCHMARKS=ON >/dev/null
cmake --build build -j"$jobs"
summary=$(mktemp)
trap 'rm -f "$summary"' EXIT
ctest --test-dir build --output-on-failure -j"$jobs" | tee -a "$summary"

echo "== the play set stays within the size README gives"
/usr/bin/python3 tests/install/play_set_size.py .

echo "== scripts/play.sh plays in the directory it was started from"
playDir=$(mktemp -d)
(cd "$playDir" && "$OLDPWD/scripts/play.sh" --host headless --count-us 1 --keys "3 d" \
  --screenshot appeal.png >/dev/null)
for file in appeal.png prismatollo-printer.txt; do
  [ -f "$playDir/$file" ] || { echo "scripts/play.sh did not write $file where it was started" >&2; exit 1; }
done
rm -rf "$playDir"

echo "== the browser build, served by nginx, played in headless Chromium against the headless host"
scripts/web.sh >/dev/null
webTests=0
# Runs one browser test file, printing its tests' names and results.
webTest() {
  local log
  log=$(mktemp)
  if ! /usr/bin/python3 "$@" >"$log" 2>&1; then
    cat "$log"
    rm -f "$log"
    exit 1
  fi
  grep -E '^(test_|Ran )' "$log"
  webTests=$((webTests + $(sed -n 's/^Ran \([0-9][0-9]*\) tests\{0,1\} .*/\1/p' "$log")))
  rm -f "$log"
}
webTest tests/web/browser_test.py build-web/site build/prismatollo
echo "== the site behind nginx: headers, compression, updates, two builds offline"
webTest tests/web/nginx_test.py build-web/program build/prismatollo

echo "== the Debian package: lintian, then installed, played and removed"
deb=$(scripts/package.sh --lintian | tail -n 1)
tests/install/deb_test.sh "$deb" build/prismatollo

echo "== the Debian package built again elsewhere is the same; piuparts installs, removes, purges it"
tests/install/reproducible_test.sh "$deb"
tests/install/piuparts_test.sh "$deb" build/piuparts

echo "== the tests under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPRISMATOLLO_SANITIZE=ON \
  -DPRISMATOLLO_BENCHMARKS=OFF >/dev/null
cmake --build build-asan -j"$jobs"
# Leaks of the system's libraries are not ours: D-Bus keeps a buffer for
# good, and Mesa's GL driver leaks and unloads itself before the leak check,
# where no name tells its leaks apart, so windows are drawn without GL here.
suppressions="$PWD/build-asan/lsan.supp"
printf 'leak:libdbus-1.so\n' >"$suppressions"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  LSAN_OPTIONS="suppressions=$suppressions:print_suppressions=0" \
  SDL_RENDER_DRIVER=software SDL_FRAMEBUFFER_ACCELERATION=0 \
  ctest --test-dir build-asan --output-on-failure -j"$jobs" | tee -a "$summary"

echo "== fuzzed key scripts and terminal key streams: each corpus and 3000 more inputs"
fuzzLog=$(mktemp)
if scripts/fuzz.sh -runs=3000 >"$fuzzLog" 2>&1; then
  grep -E '^Done|^stat::' "$fuzzLog"
  rm -f "$fuzzLog"
else
  tail -n 80 "$fuzzLog"
  rm -f "$fuzzLog"
  exit 1
fi

# One closing line over the test runs (each already failed the script if a
# test failed).
total=${webTests:-0}
for count in $(sed -n 's/.* tests failed out of \([0-9][0-9]*\).*/\1/p' "$summary"); do
  total=$((total + count))
done
echo "tests: $total passed, 0 failed"
