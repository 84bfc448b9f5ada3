#!/usr/bin/env bash
# Builds everything with warnings as errors and runs every test: the Linux
# suite (with memcheck runs), the WebAssembly suite under Node.js, the
# Linux suite in a Release build without the replay page's viewer, the
# suite under AddressSanitizer and UndefinedBehaviorSanitizer, the fuzzers (their corpora replayed, then
# bounded sessions), then the Windows suites: the module in the simulator's
# Microsoft ABI under Wine, through the stand-in Orbiter.exe; the module
# built by mingw-w64 like the host library, 64-bit under Wine and 32-bit
# built and inspected. Fails loudly, naming each failing test.
#
# Each suite writes JUnit XML to build/<preset>/junit.xml; the script ends
# with a line per suite: passed, failed and skipped counts, and its time.
#
# HULKFALL_SKIP_WINDOWS=1 leaves the Windows suite out, for machines that
# cannot have mingw-w64 and Wine; CI never sets it.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
windows=1
[ "${HULKFALL_SKIP_WINDOWS:-0}" = 1 ] && windows=0
packages=("${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}")
[ $windows = 1 ] && packages+=("${WINDOWS_PACKAGES[@]}")
bash scripts/install-deps.sh "${packages[@]}"
bash scripts/viewer-deps.sh

summary=()
failed=0

# The counts of a suite's JUnit report, as "P passed, F failed, S skipped".
counts() {
  local head tests failures skipped
  head=$(tr '\n\t' '  ' <"$1" | grep -o -m1 '<testsuite [^>]*')
  count() { grep -o " $1=\"[0-9]*\"" <<<"$head" | grep -o '[0-9]*'; }
  tests=$(count tests) failures=$(count failures) skipped=$(count skipped)
  echo "$((tests - failures - skipped)) passed, $failures failed, $skipped skipped"
}

suite() {
  local preset=$1 started=$SECONDS report
  report="build/$preset/junit.xml"
  echo "=== $preset"
  cmake --preset "$preset"
  cmake --build --preset "$preset"
  rm -f "$report"
  local status=0
  ctest --preset "$preset" --output-junit junit.xml || status=$?
  local line="=== $preset: "
  if [ -f "$report" ]; then line+="$(counts "$report")"; else line+="no report"; fi
  line+=" in $((SECONDS - started)) s"
  [ $status -eq 0 ] || { line+=" (FAILED)"; failed=1; }
  echo "$line"
  summary+=("$line")
}

suite default
suite wasm
suite no-viewer
suite sanitize
suite fuzz
if [ $windows = 1 ]; then
  suite windows-msvc-x86_64
  suite windows-x86_64
  suite windows-i686
else
  summary+=("=== the Windows suite was left out (HULKFALL_SKIP_WINDOWS=1)")
fi

echo
printf '%s\n' "${summary[@]}"
exit $failed
