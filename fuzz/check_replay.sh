#!/usr/bin/env bash
# check_replay.sh FUZZER CORPUS WORK_DIR
# Fails unless every corpus input, run twice, makes the same calls, kick
# directions included.
set -euo pipefail
fuzzer=$1 corpus=$2 work=$3
rm -rf "$work" && mkdir -p "$work"
calls=0
for input in "$corpus"/*; do
  name=$(basename "$input")
  for run in 1 2; do
    HULKFALL_FUZZ_TRANSCRIPT="$work/$name.$run" "$fuzzer" "$input" > /dev/null 2>&1
  done
  [ -s "$work/$name.1" ] || { echo "FAIL: no transcript of $name"; exit 1; }
  cmp "$work/$name.1" "$work/$name.2" || { echo "FAIL: two runs of $name made different calls"; exit 1; }
  calls=$((calls + $(wc -l < "$work/$name.1")))
done
echo "ok: every corpus input made the same calls twice ($calls calls in all)"
