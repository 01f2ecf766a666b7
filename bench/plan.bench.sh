#!/usr/bin/env bash
# build_plan of a version with 4,000 asset objects and 60 libraries, all present, against a
# shell loop that examines the same files (target: within 2, since planning counts missing
# bytes from existence alone and never hashes).
#   plan.bench.sh BUILD_DIR
set -euo pipefail
build=${1:-build}
work=$(mktemp -d /tmp/tolm-plan-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
rounds=20
out=$("$build/bench/tolm_plan_bench" "$work" "$rounds")
ours=$(echo "$out" | awk '$1 == "plan" { print $2 }')
files=$(echo "$out" | awk '$1 == "files" { print $2 }')
start=$(date +%s.%N)
for _ in $(seq "$rounds"); do
  while IFS= read -r f; do [ -e "$f" ]; done < "$work/paths.txt"
done
end=$(date +%s.%N)
awk -v ours="$ours" -v start="$start" -v end="$end" -v rounds="$rounds" -v files="$files" 'BEGIN {
  theirs = (end - start) / rounds; r = ours / theirs; target = 2
  printf "%-34s ours %.4f s  shell %.4f s  ratio %.2f (target %s) %s\n",
         "build_plan (" files " files)", ours, theirs, r, target, (r <= target ? "PASS" : "ABOVE TARGET")
  exit (r <= target ? 0 : 1) }'
