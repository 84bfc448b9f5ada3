#!/usr/bin/env bash
# check_replay.sh FUZZER CORPUS WORK_DIR
# Fails unless two sessions with one seed end at the same coverage, features
# and corpus, and every corpus input, run twice, makes the same calls.
#
# What a session does must not hang on where things lie in memory: compare
# tracing feeds the values the code compares, pointers among them, back into
# mutations. So the sessions run without address randomisation and with
# AddressSanitizer's timed release of free memory off.
set -euo pipefail
fuzzer=$1 corpus=$2 work=$3
rm -rf "$work" && mkdir -p "$work"
session() {
  mkdir "$work/$1"
  ASAN_OPTIONS=allocator_release_to_os_interval_ms=-1 setarch "$(uname -m)" -R \
    "$fuzzer" -seed=7 -runs=2000 -max_len=512 -reload=0 "$work/$1" "$corpus" 2>&1 |
    sed -n 's/^#[0-9]*[[:space:]]*DONE[[:space:]]*\(cov: [0-9]* ft: [0-9]* corp: [^ ]*\).*/\1/p'
}
first=$(session a)
second=$(session b)
echo "session 1: $first"
echo "session 2: $second"
[ -n "$first" ] && [ "$first" = "$second" ] || { echo "FAIL: one seed, two endings"; exit 1; }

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
