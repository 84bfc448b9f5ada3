#!/usr/bin/env bash
# check_run_script.sh SOURCE_ROOT SCRATCH: scripts/run.sh as a user runs it,
# from a folder of their own: paths are theirs, stdout is the sandbox's, the
# default page is written only for a run, and a page of their own replaces it.
set -euo pipefail
root=$1 scratch=$2
rm -rf "$scratch"
mkdir -p "$scratch"
cd "$scratch"
page="$root/build/run/replay.html"
fail() { echo "FAIL: $*"; exit 1; }
run() { bash "$root/scripts/run.sh" "$@" >out.txt 2>err.txt || fail "run.sh $* exited $?: $(tail -3 err.txt)"; }

printf '[[debris]]\ncount = 3\nrelease = [0, 5, 0]\n' > mine.toml
run --seed 2 --scenario mine.toml --plot fall.svg
[ -s fall.svg ] || fail "--plot fall.svg is not in the caller's folder"
grep -q '^seed 2 ' out.txt || fail "stdout does not start with the sandbox's seed line: $(head -1 out.txt)"
grep -q '^scenario mine.toml: 3 debris' out.txt || fail "the caller's scenario was not the one run"
[ -s "$page" ] || fail "no default page at $page"
grep -qx "replay page: $page" err.txt || fail "the page's path is not told last on stderr"

# --help and --version leave the page as it was; so does a page of the user's.
touch -d 2000-01-01 "$page"
old=$(stat -c %Y "$page")
run --help
grep -q -- '--html' out.txt || fail "--help did not show the sandbox's help"
run --version
grep -q '^hulkfall-sim ' out.txt || fail "--version did not show the version"
run --seed 3 -n 2 --html mine.html
[ -s mine.html ] || fail "--html mine.html is not in the caller's folder"
[ "$(stat -c %Y "$page")" = "$old" ] || fail "the default page changed on --help, --version or the user's --html"
echo "run.sh: paths are the caller's; the default page is left alone when it should be"
