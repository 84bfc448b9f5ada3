#!/usr/bin/env bash
# Builds the module and the stand-in host, then runs the sandbox on its
# default scenario and writes that run's replay page into the build tree.
# Extra arguments go to the sandbox.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
# Building talks on stderr: stdout is the sandbox's alone.
bash scripts/install-deps.sh "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" >&2
bash scripts/viewer-deps.sh >&2
cmake --preset default >/dev/null
cmake --build --preset default >&2
page=build/default/replay.html
if [ -f build/default/share/hulkfall/viewer.js ]; then
  # The page shows this very run; --help and --version write none.
  rm -f "$page"
  build/default/bin/hulkfall-sim --html "$page" "$@"
  if [ -f "$page" ]; then echo "replay page: $PWD/$page" >&2; fi
else
  exec build/default/bin/hulkfall-sim "$@"
fi
