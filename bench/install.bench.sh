#!/usr/bin/env bash
# install_game of a release-sized version (about 600 MB) against curl + sha1sum on the loopback
# services, in a folder under /tmp removed afterwards.
#   install.bench.sh BUILD_DIR
set -euo pipefail
build=${1:-build}
work=$(mktemp -d /tmp/tolm-install-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
"$build/bench/tolm_install_bench" "$work"
