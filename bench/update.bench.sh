#!/usr/bin/env bash
# The self-update's download and signature check of a 64 MiB signed release against curl -o +
# minisign -Vm on the loopback release host, in one run; the work folder under /tmp is removed
# afterwards.
#   update.bench.sh BUILD_DIR
set -euo pipefail
build=${1:-build}
work=$(mktemp -d /tmp/tolm-update-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
"$build/bench/tolm_update_bench" "$work" 64
