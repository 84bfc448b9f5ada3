#!/usr/bin/env bash
# check_wine_run.sh WINE_RUN: cmake/wine-run.sh against stand-ins for Wine.
# A start that fails without a word is tried again; failing twice is one
# line naming the program and what Wine reported; a program's own failure
# passes through untouched and is not run again.
set -uo pipefail
wine_run=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/build/wineprefix"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Each stand-in counts its starts in $work/starts.
cat >"$work/silent-once" <<'STANDIN'
#!/usr/bin/env bash
n=$(( $(cat "$STARTS" 2>/dev/null || echo 0) + 1 )); echo $n >"$STARTS"
[ $n -eq 1 ] && exit 3
echo "[  PASSED  ] 1 test."
STANDIN
cat >"$work/silent-always" <<'STANDIN'
#!/usr/bin/env bash
n=$(( $(cat "$STARTS" 2>/dev/null || echo 0) + 1 )); echo $n >"$STARTS"
[ "${WINEDEBUG:-}" = err+all ] && echo "err:module:import_dll Library KERNEL32.dll not found" >&2
exit 53
STANDIN
cat >"$work/failing-test" <<'STANDIN'
#!/usr/bin/env bash
n=$(( $(cat "$STARTS" 2>/dev/null || echo 0) + 1 )); echo $n >"$STARTS"
echo "[  FAILED  ] Cases/TimeRuleTest.X"
exit 1
STANDIN
chmod +x "$work"/silent-once "$work"/silent-always "$work"/failing-test
export STARTS="$work/starts"

run() {  # run STANDIN: sets out, err, status, starts
  rm -f "$STARTS"
  HULKFALL_WINE="$work/$1" bash "$wine_run" "$work/build" tests.exe >"$work/out" 2>"$work/err"
  status=$?
  out=$(cat "$work/out") err=$(cat "$work/err") starts=$(cat "$STARTS")
}

run silent-once
[ $status -eq 0 ] || fail "a start failure once: exit $status"
[ "$out" = "[  PASSED  ] 1 test." ] || fail "a start failure once: output '$out'"
[ "$starts" = 2 ] || fail "a start failure once: $starts starts"

run silent-always
[ $status -eq 53 ] || fail "a start failure twice: exit $status"
case "$err" in
  "wine-run.sh: Wine did not start tests.exe (exit 53, then 53, no output from the program): err:module:import_dll Library KERNEL32.dll not found") ;;
  *) fail "a start failure twice: '$err'" ;;
esac

run failing-test
[ $status -eq 1 ] || fail "a failing program: exit $status"
[ "$starts" = 1 ] || fail "a failing program was started $starts times"
[ "$out" = "[  FAILED  ] Cases/TimeRuleTest.X" ] || fail "a failing program: output '$out'"
[ -z "$err" ] || fail "a failing program: stderr '$err'"

[ $failures -eq 0 ] && echo "wine-run.sh: all cases as expected"
exit $((failures > 0))
