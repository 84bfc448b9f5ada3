#!/usr/bin/env bash
# check_replay.sh FUZZER CORPUS WORK_DIR
# Fails unless two sessions with one seed end at the same coverage, features
# and corpus, and two runs of one corpus input make the same calls.
set -euo pipefail
fuzzer=$1 corpus=$2 work=$3
rm -rf "$work" && mkdir -p "$work"
session() {
  mkdir "$work/$1"
  "$fuzzer" -seed=7 -runs=3000 -max_len=512 -reload=0 "$work/$1" "$corpus" 2>&1 |
    sed -n 's/^#[0-9]*[[:space:]]*DONE[[:space:]]*\(cov: [0-9]* ft: [0-9]* corp: [^ ]*\).*/\1/p'
}
first=$(session a)
second=$(session b)
echo "session 1: $first"
echo "session 2: $second"
[ -n "$first" ] && [ "$first" = "$second" ] || { echo "FAIL: one seed, two endings"; exit 1; }

input=$(ls "$corpus"/* | head -1)
for run in 1 2; do
  HULKFALL_FUZZ_TRANSCRIPT="$work/transcript$run" "$fuzzer" "$input" > /dev/null 2>&1
done
[ -s "$work/transcript1" ] || { echo "FAIL: no transcript of $input"; exit 1; }
cmp "$work/transcript1" "$work/transcript2" || { echo "FAIL: two runs of $input made different calls"; exit 1; }
echo "ok: $(wc -l < "$work/transcript1") calls of $(basename "$input"), the same twice"
