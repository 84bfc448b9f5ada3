#!/usr/bin/env bash
# check_replay.sh FUZZER CORPUS WORK_DIR
# Fails unless ten sessions with one seed, run two at a time so that both
# cores are busy, end at the same coverage, features and corpus, and every
# corpus input, run twice, makes the same calls.
#
# What a session does must not hang on where things lie in memory or on
# the machine's load: compare tracing feeds the values the code compares,
# pointers among them, back into mutations. So the sessions run without
# address randomisation and with AddressSanitizer's timed release of free
# memory off, and the module's clock is held while an input runs.
set -euo pipefail
fuzzer=$1 corpus=$2 work=$3
rm -rf "$work" && mkdir -p "$work"
session() {
  mkdir "$work/$1"
  ASAN_OPTIONS=allocator_release_to_os_interval_ms=-1 setarch "$(uname -m)" -R \
    "$fuzzer" -seed=7 -runs=2000 -max_len=512 -reload=0 "$work/$1" "$corpus" 2>&1 |
    sed -n 's/^#[0-9]*[[:space:]]*DONE[[:space:]]*\(cov: [0-9]* ft: [0-9]* corp: [^ ]*\).*/\1/p' >"$work/$1.end"
}
for pair in 1 2 3 4 5; do
  session "a$pair" & session "b$pair" &
  wait
done
first=$(cat "$work/a1.end")
for end in "$work"/*.end; do
  echo "$(basename "$end" .end): $(cat "$end")"
  [ -n "$first" ] && [ "$(cat "$end")" = "$first" ] || { echo "FAIL: one seed, two endings"; exit 1; }
done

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
