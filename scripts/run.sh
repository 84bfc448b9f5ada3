#!/usr/bin/env bash
# Builds the module, the sandbox and the replay page's viewer, then runs the
# sandbox from the caller's folder with the caller's arguments, so that
# paths are the caller's own. Unless the arguments name a page of their own
# (--html) or ask only for help or the version, the run's replay page goes
# to build/run/replay.html. Installs only what building and running need.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/packages.sh"
# Building talks on stderr: stdout is the sandbox's alone.
bash "$root/scripts/install-deps.sh" "${BUILD_PACKAGES[@]}" >&2
bash "$root/scripts/viewer-deps.sh" >&2
(cd "$root" && cmake --preset run >/dev/null && cmake --build --preset run) >&2
sim="$root/build/run/bin/hulkfall-sim"
page="$root/build/run/replay.html"
for argument in "$@"; do
  case "$argument" in
    --html | --html=* | -h | --help | --version) exec "$sim" "$@" ;;
  esac
done
if [ ! -f "$root/build/run/share/hulkfall/viewer.js" ]; then exec "$sim" "$@"; fi
status=0
"$sim" --html "$page" "$@" || status=$?
# The page is put in place only by a run that ended well.
if [ "$status" -eq 0 ]; then echo "replay page: $page" >&2; fi
exit "$status"
