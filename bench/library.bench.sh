#!/usr/bin/env bash
# The library at 1,000 and 10,000 games: snapshot, selectGame, a normal start to a ready
# dispatcher, a first start that gives 1,000 games their folders, and the snapshot through the
# harness to a pipe, each against its target.
# Libraries are made under /tmp and removed afterwards.
#   library.bench.sh BUILD_DIR
set -euo pipefail
build=${1:-build}
work=$(mktemp -d /tmp/tolm-library-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
"$build/bench/tolm_library_bench" "$work" "$(cd "$build" && pwd)/tolm-dispatch"
