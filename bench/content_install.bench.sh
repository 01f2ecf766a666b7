#!/usr/bin/env bash
# install_content of a plan of 40 mods of about 2 MB against curl + sha512sum + cp on the
# loopback services, in a folder under /tmp removed afterwards.
#   content_install.bench.sh BUILD_DIR
set -euo pipefail
build=${1:-build}
work=$(mktemp -d /tmp/tolm-content-install-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
"$build/bench/tolm_content_install_bench" "$work"
