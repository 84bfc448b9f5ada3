#!/usr/bin/env bash
# Builds the module and the stand-in host, then runs the sandbox on its
# default scenario. Extra arguments go to the sandbox.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
# Building talks on stderr: stdout is the sandbox's alone.
bash scripts/install-deps.sh "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" >&2
cmake --preset default >/dev/null
cmake --build --preset default >&2
exec build/default/bin/hulkfall-sim "$@"
