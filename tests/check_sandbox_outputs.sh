#!/usr/bin/env bash
# check_sandbox_outputs.sh SIM SCRATCH [RUNNER...]: hulkfall-sim's outputs as
# the platform's own file code writes them (RUNNER, such as Wine, in front of
# the program when given): JSON lines and CSV on standard output, files
# replaced whole, and the refusals before a run.
set -uo pipefail
sim=$1 scratch=$2
shift 2
runner=("$@")
rm -rf "$scratch"
mkdir -p "$scratch/dir"
# Paths as the program sees them: under Wine the build machine's root is Z:.
native() { if [ ${#runner[@]} -gt 0 ]; then echo "Z:$1"; else echo "$1"; fi; }
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
run() {  # run ARGS...: sets out, err, status
  "${runner[@]}" "$sim" "$@" >"$scratch/out" 2>"$scratch/err"
  status=$?
  out=$(tr -d '\r' <"$scratch/out") err=$(tr -d '\r' <"$scratch/err")
}

run --seed 1 -n 2 --json
[ $status -eq 0 ] || fail "--json: exit $status: $err"
[ "$(grep -c '"event":"created"' <<<"$out")" = 2 ] || fail "--json: not two creations: $out"
[ "$(grep -c '^{' <<<"$out")" = "$(wc -l <<<"$out")" ] || fail "--json: a line that is not an object"

echo "yesterday's run" >"$scratch/t.csv"
run --seed 1 -n 2 --csv "$(native "$scratch/t.csv")" --plot "$(native "$scratch/p.svg")" \
    --record "$(native "$scratch/r.json")"
[ $status -eq 0 ] || fail "files: exit $status: $err"
[ "$(head -1 "$scratch/t.csv" | tr -d '\r')" = "time_s,vessel,x_m,altitude_m,z_m,speed_m_s" ] ||
  fail "the CSV was not replaced: $(head -1 "$scratch/t.csv")"
grep -q ',debris2,' "$scratch/t.csv" || fail "the CSV has no row of debris2"
head -c 4 "$scratch/p.svg" | grep -q '<svg' || fail "the plot is not SVG"
head -c 1 "$scratch/r.json" | grep -q '{' || fail "the record is not JSON"
# -A: the temporaries are dot files.
stray=$(ls -A "$scratch" | grep -v -x -e dir -e t.csv -e p.svg -e r.json -e out -e err)
[ -z "$stray" ] || fail "left behind: $stray"

run --seed 1 -n 2 --csv -
[ $status -eq 0 ] || fail "--csv -: exit $status"
[ "$(head -1 <<<"$out")" = "time_s,vessel,x_m,altitude_m,z_m,speed_m_s" ] || fail "--csv -: $out"
[ "$(head -1 <<<"$err")" = "hulkfall-sim: seed 1" ] || fail "--csv -: stderr '$err'"

run --csv "$(native "$scratch/dir")"
[ $status -eq 2 ] && grep -q 'is a directory' <<<"$err" || fail "a directory: exit $status, '$err'"
run --csv "$(native "$scratch/none/t.csv")"
[ $status -eq 1 ] && grep -q 't.csv' <<<"$err" || fail "a missing folder (the system refuses it: exit 1): exit $status, '$err'"
[ ! -e "$scratch/none" ] || fail "a missing folder was made"

[ $failures -eq 0 ] && echo "ok: the sandbox's outputs as written by ${runner[*]:-the program itself}"
exit $((failures > 0))
