#!/usr/bin/env bash
# Times a support report's preview and export of a game holding a 5 MiB log, a 1 MiB launch plan
# and 2,000 mods against head -c + sed -E + zip -r of the same five files, and prints our time
# over the tools' (below 1 is faster; target 1.0): bench/report.bench.sh BUILD_DIR.
set -euo pipefail
build=${1:-build}
tool=$(cd "$build" && pwd)/bench/tolm_report_bench
work=$(mktemp -d /tmp/tolm-report-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
export LC_ALL=C
"$tool" "$work/run"
