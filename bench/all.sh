#!/usr/bin/env bash
# bench/all.sh: every benchmark of the project, each comparison measured side
# by side in one run, ending with one table of ratios and their targets:
#   - the host's step against the floor (hulkfall_bench, BM_SandboxStep and
#     BM_Floor interleaved, the least of 5 repetitions);
#   - the sandbox's run engine against the host's step, and the record and
#     the page against a run without outputs, in CPU time per vessel-step
#     (a long run less a short one, the least of 3 runs each);
#   - a million debris with --html against the same run without outputs;
#   - the page's frames in the burst, a million debris's among them
#     (viewer/bench/frames.mjs);
#   - the page's program against the native sandbox (viewer/bench/steps.mjs).
# A benchmark, never a test: nothing here passes or fails. It builds the
# default preset and measures it; `bash bench/all.sh BUILD_TREE` measures
# another build tree of the default preset as it is (an earlier version, to
# compare). About 2½ minutes on 2 cores once the tree is built.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
source scripts/packages.sh
bash scripts/install-deps.sh "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" time jq >&2
bash scripts/viewer-deps.sh >&2
build="${1:-}"
if [ -z "$build" ]; then
  cmake --preset default >/dev/null
  cmake --build --preset default >/dev/null
  build="$root/build/default"
fi
bench="$build/bench/hulkfall_bench"
sim="$build/bin/hulkfall-sim"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
rows=()

# row NAME VALUE TARGET: a line of the table, VALUE against TARGET.
row() { rows+=("$(printf '| %s | %s | %s |' "$1" "$2" "$3")"); }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

echo "== the host's step against the floor" >&2
"$bench" --benchmark_filter='^BM_(Floor|SandboxStep)/' --benchmark_repetitions=5 \
  --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true \
  --benchmark_out="$scratch/step.json" --benchmark_out_format=json >&2
# least NAME SIZE: ns per vessel-step, the least of the repetitions.
least() {
  jq -r --arg name "$1/$2" '.benchmarks[] | select(.run_name == $name and .aggregate_name == "min")
    | .ns_per_vessel_step * 1e9' "$scratch/step.json"
}
for size in 10 1000 100000 1000000; do
  row "host's step / floor, $size debris" "$(ratio "$(least BM_SandboxStep $size)" "$(least BM_Floor $size)")" "≤ 1.20"
done

# cpu SECONDS_LIMIT ARGS...: CPU seconds of a run, the least of 3.
cpu() {
  local limit=$1 best=""
  shift
  for _ in 1 2 3; do
    /usr/bin/time -f '%U %S' -o "$scratch/time" "$sim" --seed 3 --no-progress --height 100000 --spacing-ms 0 \
      --time-limit "$limit" "$@" >/dev/null 2>&1
    local used
    used=$(awk '{ print $1 + $2 }' "$scratch/time")
    if [ -z "$best" ] || awk -v a="$used" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$used; fi
  done
  echo "$best"
}
# engine DEBRIS STEP SHORT LONG OUTPUT...: ns per vessel-step of the steps
# between SHORT and LONG simulated seconds, without what a run costs once.
engine() {
  local debris=$1 step=$2 short=$3 long=$4
  shift 4
  local a b
  a=$(cpu "$short" -n "$debris" --step "$step" "$@")
  b=$(cpu "$long" -n "$debris" --step "$step" "$@")
  awk -v a="$a" -v b="$b" -v n="$debris" -v s="$step" -v t0="$short" -v t1="$long" \
    'BEGIN { printf "%.1f", (b - a) * 1e9 / (n * (t1 - t0) / s) }'
}
# The module's clock passes 6000 s at 6000 / debris simulated seconds: the
# long runs end before it, with every debris still falling.
for spec in "1000 0.0005 0.5 5.5" "20000 0.00005 0.02 0.17"; do
  read -r debris step short long <<<"$spec"
  echo "== the run engine, $debris debris" >&2
  quiet=$(engine "$debris" "$step" "$short" "$long" --quiet)
  record=$(engine "$debris" "$step" "$short" "$long" --quiet --record "$scratch/out.jsonl")
  page=$(engine "$debris" "$step" "$short" "$long" --quiet --html "$scratch/out.html")
  echo "ns per vessel-step: --quiet $quiet, --record $record, --html $page; BM_SandboxStep $(least BM_SandboxStep "$debris")" >&2
  row "run without outputs / host's step, $debris debris" "$(ratio "$quiet" "$(least BM_SandboxStep "$debris")")" "≤ 1.20"
  row "--record / without outputs, $debris debris" "$(ratio "$record" "$quiet")" "≤ 1.15"
  row "--html / without outputs, $debris debris" "$(ratio "$page" "$quiet")" "≤ 1.15"
done

echo "== a million debris" >&2
wall() { /usr/bin/time -f '%e' -o "$scratch/time" "$sim" --seed 1 --no-progress -n 1000000 "$@" >/dev/null 2>&1; cat "$scratch/time"; }
bare=$(wall --quiet)
paged=$(wall --quiet --html "$scratch/million.html")
megabytes=$(awk -v b="$(stat -c %s "$scratch/million.html")" 'BEGIN { printf "%.0f", b / 1e6 }')
echo "wall: --quiet $bare s, --quiet --html $paged s, page $megabytes MB" >&2
row "1 000 000 debris: --html / without outputs (wall)" "$(ratio "$paged" "$bare")" "≤ 2.00"
row "1 000 000 debris: the page" "$megabytes MB" "≤ 40 MB"

echo "== the page's frames" >&2
node viewer/bench/frames.mjs "$sim" 1000 20000 1000000 | tee "$scratch/frames.txt" >&2
for debris in 1000 20000 1000000; do
  budget=$([ "$debris" = 1000 ] && echo 100 || echo 250)
  p90=$(awk -v n="$debris" '$1 == n && $4 == "burst" { print $6 }' "$scratch/frames.txt")
  row "page, burst frame p90 / budget, $debris debris" "$(ratio "$p90" "$budget") ($p90 ms)" "≤ 1.00 ($budget ms)"
done

echo "== the page's program" >&2
node viewer/bench/steps.mjs "$sim" | tee "$scratch/steps.txt" >&2
row "page's program / native sandbox" "$(grep -o '[0-9.]*×' "$scratch/steps.txt" | tr -d '×')" "≤ 1.50"

echo
echo "| ratio | measured | target |"
echo "|---|---|---|"
printf '%s\n' "${rows[@]}"
