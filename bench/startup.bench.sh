#!/usr/bin/env bash
# Start-up of the launcher: the time from process start to the page's first `dispatch` call and the
# resident memory one second later (the launcher alone, and with its WebKit processes), each the
# median of several starts, for a minimal probe page (the shell's own cost) and for the program
# itself (its setup hook, dispatcher and real page, whose first call is `dispatch` `snapshot`).
#   bench/startup.bench.sh BUILD_DIR
set -euo pipefail
build=${1:-build}
probe="$build/tolm_desktop_probe"
runs=${TOLM_BENCH_RUNS:-5}
if [ -z "${TOLM_IN_TEST_SESSION:-}" ]; then
  export TOLM_IN_TEST_SESSION=1
  exec xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- bash "$0" "$@" 2>/dev/null
fi
[ -x "$probe" ] || { echo "startup: $probe is missing (build the benchmarks target)"; exit 1; }

# Resident KiB of a process and of it with all its descendants.
rss_of() {
  ps -e -o pid=,ppid=,rss= | awk -v root="$1" '
    { parent[$1] = $2; rss[$1] = $3 }
    END {
      for (p in rss) { q = p; while (q != "" && q != root && q in parent && q != parent[q]) q = parent[q];
                       if (q == root) tree += rss[p] }
      print rss[root] + 0, tree + 0 }'
}

# One start: prints "MS OWN_KIB TREE_KIB", or "none" when the page made no call within 30 s.
# "probe" serves the minimal page, which hides the window at once; "program" runs the program.
one_start() {
  local mode=$1 home line started now result=none
  home=$(mktemp -d)
  [ "$mode" = probe ] && mode=hide
  started=$(date +%s%N)
  coproc PROBE { exec env HOME="$home" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" \
    XDG_CONFIG_HOME="$home/config" XDG_STATE_HOME="$home/state" TOLM_PROBE_MODE="$mode" "$probe" 2>/dev/null; }
  local pid=$PROBE_PID
  while IFS= read -r -t 30 -u "${PROBE[0]}" line; do
    if [[ $line == '{"op":'* ]]; then
      now=$(date +%s%N)
      sleep 1
      result="$(( (now - started) / 1000000 )) $(rss_of "$pid")"
      break
    fi
  done
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  rm -rf "$home"
  echo "$result"
}

median() { sort -n | awk '{ v[NR] = $1 } END { if (NR == 0) print "n/a"; else print v[int((NR + 1) / 2)] }'; }

for mode in probe program; do
  samples=()
  for _ in $(seq "$runs"); do
    samples+=("$(one_start "$mode")")
    # A page that makes no call at start will not make one the next time either.
    [ "${samples[-1]}" = none ] && break
  done
  measured=$(printf '%s\n' "${samples[@]}" | grep -v '^none$' || true)
  label=$([ "$mode" = probe ] && echo "minimal page" || echo "program (real page, setup and dispatcher)")
  if [ -z "$measured" ]; then
    echo "$label: the page made no dispatch call within 30 s"
    continue
  fi
  ms=$(awk '{ print $1 }' <<<"$measured" | median)
  own=$(awk '{ print $2 }' <<<"$measured" | median)
  tree=$(awk '{ print $3 }' <<<"$measured" | median)
  count=$(wc -l <<<"$measured")
  echo "$label: first dispatch after ${ms} ms; resident $((own / 1024)) MiB (launcher), $((tree / 1024)) MiB (with WebKit processes); median of $count starts"
done
