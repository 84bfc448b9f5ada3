#!/usr/bin/env bash
# stress-suite.sh [RUNS] [PRESET]: runs a built suite RUNS times (5) while
# two busy processes keep both cores loaded, and reports each run's
# failures: a verdict must not hang on the machine being idle.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}
preset=${2:-default}
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" >/dev/null

busy=()
for _ in 1 2; do
  ( while :; do :; done ) &
  busy+=($!)
done
trap 'kill "${busy[@]}" 2>/dev/null || true' EXIT

failed=0
for run in $(seq 1 "$runs"); do
  started=$SECONDS
  log="build/$preset/stress-$run.log"
  if ctest --preset "$preset" >"$log" 2>&1; then
    echo "run $run: passed in $((SECONDS - started)) s"
  else
    failed=$((failed + 1))
    echo "run $run: FAILED in $((SECONDS - started)) s:"
    grep -E '\((Failed|Timeout|SEGFAULT|Subprocess aborted|Exception)' "$log" | sed 's/^/  /' || true
  fi
done
echo "$((runs - failed)) of $runs runs passed with both cores loaded"
[ "$failed" -eq 0 ]
