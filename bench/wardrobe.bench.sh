#!/usr/bin/env bash
# skinWardrobe of 100 capes and a worn skin against one curl run fetching the same profile and
# textures, on the loopback services, in a folder under /tmp removed afterwards.
#   wardrobe.bench.sh BUILD_DIR
set -euo pipefail
build=${1:-build}
work=$(mktemp -d /tmp/tolm-wardrobe-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
"$build/bench/tolm_wardrobe_bench" "$work"
