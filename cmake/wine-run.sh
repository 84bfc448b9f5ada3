#!/usr/bin/env bash
# wine-run.sh BUILD_DIR PROGRAM ARGS...: runs a Windows program of the build
# under Wine, with a Wine prefix kept inside the build tree (created by the
# first run, about 10 s) and the build's bin/ on the DLL search path.
#
# A program of ours always says something when it fails (GoogleTest names
# each case); a failure with no output at all is Wine failing to start it.
# That is tried once more, and if it happens again this says so in one line
# with what Wine reported, instead of failing without a word.
set -uo pipefail
build=$1
shift
export WINEPREFIX="$build/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export WINEPATH="Z:${build//\//\\}\\bin"
# HULKFALL_WINE stands in for Wine in the tests of this script.
wine=${HULKFALL_WINE:-$(command -v wine64 || echo /usr/lib/wine/wine64)}
if [ ! -d "$WINEPREFIX" ]; then
  # Two CTest jobs must not create the prefix at once.
  exec 9>"$build/wineprefix.lock"
  flock 9
  [ -d "$WINEPREFIX" ] || { "$wine" wineboot --init >/dev/null 2>&1 || true; "$wine" cmd /c exit >/dev/null 2>&1 || true; }
  flock -u 9
fi

captured=$(mktemp -d)
trap 'rm -rf "$captured"' EXIT
attempt() {
  "$wine" "$@" >"$captured/out" 2>"$captured/err"
  status=$?
  cat "$captured/out"
  cat "$captured/err" >&2
}
attempt "$@"
if [ "$status" -ne 0 ] && [ ! -s "$captured/out" ] && [ ! -s "$captured/err" ]; then
  first=$status
  attempt "$@"
  if [ "$status" -ne 0 ] && [ ! -s "$captured/out" ] && [ ! -s "$captured/err" ]; then
    # Once more with Wine's own error channel open, for the message.
    reported=$(WINEDEBUG=err+all "$wine" "$@" 2>&1 >/dev/null | grep -m1 -v '^$' || true)
    echo "wine-run.sh: Wine did not start $1 (exit $first, then $status, no output from the program): ${reported:-Wine reported nothing}" >&2
  fi
fi
exit "$status"
