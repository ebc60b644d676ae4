#!/usr/bin/env bash
# A fuzz run held back longer than an input's hang limit is not a hang: the
# suite runs the fuzzers at the lowest priority beside busier work, where a
# run can wait for a core far longer than it computes. scripts/fuzz.sh is
# stopped for 25 s (past the 20 s of CPU an input may spend) while its
# inputs run, then continued, and must end well.
#
# A limit in passing time is checked on a timer's signal, which after a hold
# any of libFuzzer's threads may take, and only the fuzzing thread acts on:
# so the run is kept on one core, where the fuzzing thread is woken first and
# more often takes it, and is held twice.
set -euo pipefail
cd "$(dirname "$0")/../.."

log=$(mktemp)
run=""
# The run has a process group of its own (set -m), which the suite's end
# does not reach: it goes with this script.
trap '[ -z "$run" ] || kill -KILL -- "-$run" 2>/dev/null; rm -f "$log"' EXIT
trap 'exit 1' INT TERM
core=$(awk '/^Cpus_allowed_list/ { split($2, first, /[-,]/); print first[1] }' /proc/self/status)
set -m
taskset -c "$core" scripts/fuzz.sh -runs=2000 >"$log" 2>&1 &
run=$!
set +m

# Sends SIGNAL to the whole run: scripts/fuzz.sh and the fuzzer it has started.
signalRun() {
  kill -"$1" -- "-$run" 2>/dev/null
}

# libFuzzer prints INITED once it has read the corpora and starts on new inputs.
until grep -q 'INITED' "$log"; do
  kill -0 "$run" 2>/dev/null || { cat "$log"; echo "FAIL: the fuzz run ended before it ran new inputs" >&2; exit 1; }
  sleep 0.1
done
# Held twice: continued, the held thread is not always the one that looks.
for _ in 1 2; do
  sleep 1
  # Ended already (taken for a hung one by the first hold): its status tells.
  signalRun STOP || break
  if grep -q 'DONE' "$log"; then
    signalRun CONT
    echo "FAIL: the fuzz run was done before it could be held; give it more runs" >&2
    exit 1
  fi
  sleep 25
  signalRun CONT || true
done
status=0
wait "$run" || status=$?
run=""
if [ "$status" -ne 0 ]; then
  tail -n 40 "$log"
  echo "FAIL: a fuzz run held back for 25 s was taken for a hang" >&2
  exit 1
fi
echo "a fuzz run held back for 25 s ended well"
