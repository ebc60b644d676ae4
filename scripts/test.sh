#!/usr/bin/env bash
# Sets up what is missing, builds everything and runs the whole test suite:
# the checks of the code, the tests, the browser build, the Debian package,
# the same tests under the sanitizers, then a short fuzz run.
#
# A stage runs either in the foreground (`stage NAME COMMAND...`), its output
# shown as it comes, or beside the stages that follow (`beside NAME COMMAND...`,
# `--after OTHER` to start once OTHER has ended) at the lowest CPU priority,
# so that builds use the time the tests spend waiting on windows, terminals,
# browsers and the network; `await NAME` then shows its output and stops the
# script if it failed. Every stage prints at its end its time and the CPU
# time (user and system) of all it ran, the figure that decides how long the
# whole run takes on a machine with few cores.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs=$(nproc)
# Most tests wait on a window, a terminal or the intro's notes rather than
# compute: four at a time per core keep the cores busy (a test that keeps a
# core busy counts as four, tests/test_schedule.cmake). Under the sanitizers
# they compute three times as much, and three at a time fill the cores.
testJobs=$((jobs * 4))
sanitizedTestJobs=$((jobs * 3))

stages=$(mktemp -d)
besidePids=()
# A stage left running when the script stops goes with it, children and all.
# A stage held by `alone` is let go again, or it could not end.
cleanUp() {
  signalBeside TERM
  signalBeside CONT
  rm -rf "$stages"
}

# Sends every stage beside, children and all, the signal SIGNAL.
signalBeside() {
  for pid in "${besidePids[@]}"; do kill -"$1" -- "-$pid" 2>/dev/null || true; done
}

# Runs COMMAND... with the stages beside held (stopped, then continued), for a
# stage whose results are timings: the builds beside would otherwise take the
# cores it measures on, however low their priority.
alone() {
  local status=0
  signalBeside STOP
  "$@" || status=$?
  signalBeside CONT
  return "$status"
}
trap cleanUp EXIT

# Seconds of CPU (user and system) that this shell and all it has waited for
# have used, from the output of `times` in FILE.
cpuSeconds() {
  awk '{ for (i = 1; i <= NF; i++) { split($i, t, "m"); total += t[1] * 60 + t[2] } }
       END { printf "%d", total + 0.5 }' "$1"
}

# A stage runs in a subshell of its own, so that `times` counts its CPU alone.
stage() {
  local name=$1 start=$SECONDS
  shift
  echo "== $name"
  (
    "$@"
    times >"$stages/cpu"
  )
  echo "-- $name: $((SECONDS - start)) s, $(cpuSeconds "$stages/cpu") s of CPU"
}

beside() {
  local name=$1 after=""
  shift
  if [ "$1" = --after ]; then
    after=$2
    shift 2
  fi
  echo "== $name: beside the stages that follow${after:+, once $after has ended}"
  # Its own process group (set -m), so that cleanUp can end all of it.
  set -m
  (
    set +e
    trap - EXIT
    renice -n 19 -p "$BASHPID" >/dev/null
    if [ -n "$after" ]; then
      until [ -e "$stages/$after.end" ]; do sleep 1; done
      read -r status _ <"$stages/$after.end"
      [ "$status" -eq 0 ] || { echo "1 0 0" >"$stages/$name.end"; exit; }
    fi
    start=$SECONDS
    (set -e; "$@") >"$stages/$name.log" 2>&1
    status=$?
    times >"$stages/$name.cpu"
    echo "$status $((SECONDS - start)) $(cpuSeconds "$stages/$name.cpu")" >"$stages/$name.end"
  ) &
  besidePids+=("$!")
  set +m
}

await() {
  local name=$1 status seconds cpu
  until [ -e "$stages/$name.end" ]; do sleep 1; done
  read -r status seconds cpu <"$stages/$name.end"
  echo "== $name (beside)"
  [ ! -e "$stages/$name.log" ] || cat "$stages/$name.log"
  if [ "$status" -ne 0 ]; then
    echo "FAIL: $name" >&2
    exit 1
  fi
  echo "-- $name: $seconds s, beside, $cpu s of CPU"
}

summary="$stages/summary"
touch "$summary"
# Each browser test file adds its count of tests here.
webTests="$stages/webTests"
touch "$webTests"

lintPython() {
  /usr/bin/python3 -m flake8
}

lintJavaScript() {
  node_modules/.bin/eslint --max-warnings 0 host/web/*.js host/web/site/*.js
}

buildAndTest() {
  # Tests and benchmarks on, whatever scripts/play.sh set up in build/ before;
  # debug information of line tables only (-g1), all that a failure's stack
  # reads, which takes a quarter off the product's compile.
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
    -DPRISMATOLLO_TESTS=ON -DPRISMATOLLO_BENCHMARKS=ON >/dev/null
  cmake --build build -j"$jobs"
}

testBuild() {
  ctest --test-dir build --output-on-failure -j"$testJobs" | tee -a "$summary"
}

playSetSize() {
  /usr/bin/python3 tests/install/play_set_size.py .
}

playWhereStarted() {
  local playDir
  playDir=$(mktemp -d)
  (cd "$playDir" && "$OLDPWD/scripts/play.sh" --host headless --count-us 1 --keys "3 d" \
    --screenshot appeal.png >/dev/null)
  for file in appeal.png prismatollo-printer.txt; do
    [ -f "$playDir/$file" ] || { echo "scripts/play.sh did not write $file where it was started" >&2; exit 1; }
  done
  rm -rf "$playDir"
}

webBuild() {
  scripts/web.sh >/dev/null
}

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
  sed -n 's/^Ran \([0-9][0-9]*\) tests\{0,1\} .*/\1/p' "$log" >>"$webTests"
  rm -f "$log"
}

# Runs browser test files side by side, each given as one word list `FILE
# ARGS...` (paths without blanks). Each has its own nginx, browser and
# native program on ports of its own and mostly waits (on the intro's
# notes, a service worker, the network), so together they take little more
# than the longest. Their results are shown in turn.
webTestsSideBySide() {
  local logs pids=() i=0 failed=0 files
  logs=$(mktemp -d)
  for files in "$@"; do
    # shellcheck disable=SC2086
    webTest $files >"$logs/$i" 2>&1 &
    pids+=("$!")
    i=$((i + 1))
  done
  for i in "${!pids[@]}"; do
    wait "${pids[$i]}" || failed=1
    cat "$logs/$i"
  done
  rm -rf "$logs"
  [ "$failed" -eq 0 ]
}

# The package's path goes to a file, for the stages that use it.
package() {
  scripts/package.sh --lintian | tail -n 1 >"$stages/deb"
}

installPackage() {
  tests/install/deb_test.sh "$(cat "$stages/deb")" build/prismatollo
}

reproducible() {
  tests/install/reproducible_test.sh "$(cat "$stages/deb")"
}

piuparts() {
  tests/install/piuparts_test.sh "$(cat "$stages/deb")" build/piuparts
}

# The sanitizer tree is built with clang, whose sanitizers build in less
# than half the time g++'s take, with line tables only, all that their
# reports' stacks read; benchmarks are not run, so not built. The fuzzers
# keep a tree of their own: built here, the coverage tracing they need
# would slow the tests in the libraries they share by more than that tree
# takes to build (docs/FIGURES.md).
sanitizerBuild() {
  CC=clang CXX=clang++ cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -gline-tables-only -DNDEBUG" \
    -DPRISMATOLLO_SANITIZE=ON -DPRISMATOLLO_BENCHMARKS=OFF >/dev/null
  cmake --build build-asan -j"$jobs"
}

sanitizerTests() {
  # Leaks of the system's libraries are not ours: D-Bus keeps a buffer for
  # good, and Mesa's GL driver leaks and unloads itself before the leak check,
  # where no name tells its leaks apart, so windows are drawn without GL here.
  local suppressions="$PWD/build-asan/lsan.supp"
  printf 'leak:libdbus-1.so\n' >"$suppressions"
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    LSAN_OPTIONS="suppressions=$suppressions:print_suppressions=0" \
    SDL_RENDER_DRIVER=software SDL_FRAMEBUFFER_ACCELERATION=0 \
    ctest --test-dir build-asan --output-on-failure -j"$sanitizedTestJobs" | tee -a "$summary"
}

fuzz() {
  local fuzzLog
  fuzzLog=$(mktemp)
  if scripts/fuzz.sh -runs=3000 >"$fuzzLog" 2>&1; then
    grep -E '^Done|^stat::' "$fuzzLog"
    rm -f "$fuzzLog"
  else
    tail -n 80 "$fuzzLog"
    rm -f "$fuzzLog"
    exit 1
  fi
}

stage "the Python tests, benchmarks and scripts under flake8" lintPython
stage "the page's scripts under ESLint (eslint.config.mjs)" lintJavaScript
# The builds the later stages need, in the order they are needed, from the
# start: at the lowest priority they take only what the build in the
# foreground leaves, the time its compiles and links wait on each other.
beside "the browser build" webBuild
beside "the Debian package, checked by lintian" --after "the browser build" package
beside "the sanitizer tree's build" --after "the Debian package, checked by lintian" sanitizerBuild
beside "fuzzed key scripts and terminal key streams: each corpus and 3000 more inputs" \
  --after "the sanitizer tree's build" fuzz
beside "the Debian package built again elsewhere is the same" \
  --after "fuzzed key scripts and terminal key streams: each corpus and 3000 more inputs" reproducible
# Mostly a 50 s wait, beside the rest.
beside "a fuzz run held back longer than an input's hang limit ends well" \
  --after "fuzzed key scripts and terminal key streams: each corpus and 3000 more inputs" \
  tests/fuzz/held_back_test.sh
# piuparts mostly waits on the mirror and on dpkg.
beside "piuparts installs, removes and purges the package" \
  --after "the Debian package, checked by lintian" piuparts
stage "build" buildAndTest
stage "the tests" testBuild
stage "the play set stays within the size README gives" playSetSize
stage "scripts/play.sh plays in the directory it was started from" playWhereStarted
await "the browser build"
stage "side by side: the browser build, served by nginx, played in headless Chromium and in Firefox ESR against the headless host; the site behind nginx: headers, compression, updates, two builds offline" \
  webTestsSideBySide "tests/web/browser_test.py build-web/site build/prismatollo" \
  "tests/web/nginx_test.py build-web/program build/prismatollo" \
  "tests/web/firefox_test.py build-web/site build/prismatollo"
stage "Lighthouse on the nginx-served site, as a phone and as a desktop, the stages beside held" \
  alone /usr/bin/python3 tests/web/lighthouse.py build-web/site
await "the Debian package, checked by lintian"
stage "the Debian package installed, played and removed" installPackage
await "the sanitizer tree's build"
stage "the tests under AddressSanitizer and UndefinedBehaviorSanitizer" sanitizerTests
await "fuzzed key scripts and terminal key streams: each corpus and 3000 more inputs"
await "the Debian package built again elsewhere is the same"
await "a fuzz run held back longer than an input's hang limit ends well"
await "piuparts installs, removes and purges the package"

# One closing line over the test runs (each already failed the script if a
# test failed).
total=0
for count in $(cat "$webTests") $(sed -n 's/.* tests failed out of \([0-9][0-9]*\).*/\1/p' "$summary"); do
  total=$((total + count))
done
wait
times >"$stages/cpu"
echo "tests: $total passed, 0 failed; $SECONDS s in all, $(cpuSeconds "$stages/cpu") s of CPU"
