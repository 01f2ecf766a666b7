#!/usr/bin/env bash
# build_plan of a version with 4,000 asset objects and 60 libraries, all present, against a loop
# of stat(2) over the same files, in alternating rounds (target: within 2, since planning counts
# missing bytes from existence alone and never hashes).
#   plan.bench.sh BUILD_DIR
set -euo pipefail
build=${1:-build}
work=$(mktemp -d /tmp/tolm-plan-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
"$build/bench/tolm_plan_bench" "$work" 21
