#!/usr/bin/env bash
# bench/sandbox_scale.sh [HULKFALL_SIM [MOST_DEBRIS]]: the sandbox at the
# sizes it claims, beside the same runs with no outputs (runs of more than
# MOST_DEBRIS, 1 000 000 by default, are left out). Wall time and peak
# memory come from GNU time; a benchmark, not a test: nothing here passes or
# fails. By default it runs build/run's sandbox (scripts/run.sh builds it).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
sim="${1:-$root/build/run/bin/hulkfall-sim}"
most="${2:-1000000}"
bash "$root/scripts/install-deps.sh" time >&2
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

# measure DEBRIS LABEL ARGS...: three runs of DEBRIS debris; the median wall
# time, the largest peak memory, and the outputs' sizes.
measure() {
  local debris=$1 label times=() most_kilobytes=0 seconds kilobytes
  label="$(sed ':a;s/\B[0-9]\{3\}\>/ &/;ta' <<<"$1") debris, $2"
  shift 2
  [ "$debris" -le "$most" ] || return 0
  for _ in 1 2 3; do
    /usr/bin/time -f '%e %M' -o "$scratch/time" "$sim" --seed 1 --no-progress -n "$debris" "$@" >/dev/null 2>"$scratch/err" ||
      { echo "| $label | failed: $(tail -1 "$scratch/err") | | |"; return 0; }
    read -r seconds kilobytes <"$scratch/time"
    times+=("$seconds")
    [ "$kilobytes" -gt "$most_kilobytes" ] && most_kilobytes=$kilobytes
  done
  local size=""
  for file in "$scratch"/out.*; do
    [ -e "$file" ] && size="$size $(basename "$file") $(($(stat -c %s "$file") / 1000)) kB"
  done
  rm -f "$scratch"/out.*
  printf '| %s | %s s | %s MB |%s |\n' "$label" "$(printf '%s\n' "${times[@]}" | sort -n | sed -n 2p)" \
    "$((most_kilobytes / 1024))" "${size:- }"
}

echo "| run | wall | peak memory | outputs |"
echo "|---|---|---|---|"
measure 20000 "--spacing-ms 0, no outputs (--quiet)" --spacing-ms 0 --quiet
measure 20000 "--spacing-ms 0, the timeline" --spacing-ms 0
measure 20000 "--spacing-ms 0, --quiet --html" --spacing-ms 0 --quiet --html "$scratch/out.html"
measure 20000 "--spacing-ms 0, the timeline and --html" --spacing-ms 0 --html "$scratch/out.html"
measure 20000 "--spacing-ms 0, --quiet --record" --spacing-ms 0 --quiet --record "$scratch/out.jsonl"
measure 20000 "--spacing-ms 0, --json (the same events, as JSON lines)" --spacing-ms 0 --json
measure 100000 "--spacing-ms 0, no outputs (--quiet)" --spacing-ms 0 --quiet
measure 100000 "default spacing, no outputs (--quiet)" --quiet
measure 100000 "default spacing, the timeline" 
measure 1000000 "no outputs (--quiet)" --quiet
measure 1000000 "--quiet --html" --quiet --html "$scratch/out.html"
