#!/usr/bin/env bash
# download_verified against curl + sha1sum on the loopback services: one 1 GiB file and 2,000
# files of 64 KiB, generated for the run under /tmp and removed afterwards.
#   download.bench.sh BUILD_DIR
set -euo pipefail
build=${1:-build}
work=$(mktemp -d /tmp/tolm-download-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
"$build/bench/tolm_download_bench" "$work" 1024 2000
