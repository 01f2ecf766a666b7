#!/usr/bin/env bash
# serverPing's workers against 50 loopback status servers, and its total deadline against a
# server that trickles its reply.
#   server_ping.bench.sh BUILD_DIR
set -euo pipefail
build=${1:-build}
"$build/bench/tolm_server_ping_bench"
