#!/usr/bin/env bash
# A game's backup and its restore through the harness against public tools on the same game, in
# one run: our time over theirs (below 1 is faster).
#   backup  vs cp -a + sha256sum of both trees + sync          (target: within 1.5)
#   restore vs two such copies (the safety copy and the restored one) + sync  (target: within 1.5)
# The game holds a world of 20,000 files of 100 KiB (about 2 GB), made in a fresh folder under
# /tmp and removed at the end: bench/backups.bench.sh BUILD_DIR [FILES]
set -euo pipefail
build=${1:-build}
files=${2:-20000}
dispatch=$(cd "$build" && pwd)/tolm-dispatch
work=$(mktemp -d /tmp/tolm-backups-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"

id=0f8fad5b-d9cb-469f-a165-70867728950e
data=$work/xdg/app.tolm.launcher
game=$data/games/Bench
mkdir -p "$game/saves/World"
printf '{"schema":1,"games":[{"id":"%s","folder":"Bench","name":"Bench","version":"1.21.4","memory":1024,"installed":false,"created":"2025-01-02T03:04:05+00:00"}],"accounts":[],"selectedGame":null,"selectedAccount":null,"preferences":{"snapshots":false,"setupDone":true}}' \
  "$id" > "$data/state.json"
echo "making a world of $files files in $work"
for d in $(seq 0 $((files / 100 - 1))); do
  mkdir "$game/saves/World/r$d"
  head -c $((100 * 100 * 1024)) /dev/urandom | split -a 2 -d -b 100K - "$game/saves/World/r$d/f"
done
echo "world: $(find "$game/saves" -type f | wc -l) files, $(du -sh "$game/saves" | cut -f1)"

ms_since() { echo $((($(date +%s%N) - $1) / 1000000)); }
harness() { env -u APPDATA XDG_DATA_HOME="$work/xdg" "$dispatch" --wait "$@"; }
# cp -a of the world, sha256sum of both trees, then sync.
copy_proved() {  # copy_proved FROM TO
  cp -a "$1" "$2"
  (cd "$1" && find . -type f -print0 | sort -z | xargs -0 sha256sum) > "$work/a.sum"
  (cd "$2" && find . -type f -print0 | sort -z | xargs -0 sha256sum) > "$work/b.sum"
  cmp -s "$work/a.sum" "$work/b.sum"
}

status=0
report() {  # report NAME OURS THEIRS
  local ratio
  ratio=$(awk -v a="$2" -v b="$3" 'BEGIN { printf "%.2f", a / b }')
  if awk -v r="$ratio" 'BEGIN { exit !(r <= 1.5) }'; then
    echo "$1: ours $2 ms, tools $3 ms, ratio $ratio (target 1.5) PASS"
  else
    echo "$1: ours $2 ms, tools $3 ms, ratio $ratio (target 1.5) ABOVE TARGET"
    status=1
  fi
}

sync
start=$(date +%s%N)
copy_proved "$game/saves" "$work/tool-copy"
sync
theirs=$(ms_since "$start")
rm -rf "$work/tool-copy"
sync
start=$(date +%s%N)
harness backup "{\"id\":\"$id\"}" > "$work/backup.out"
ours=$(ms_since "$start")
grep -q '"started":true' "$work/backup.out" || { echo "backup: failed: $(cat "$work/backup.out")"; exit 1; }
report backup "$ours" "$theirs"

backup=$(ls "$data/backups/$id" | head -1)
sync
start=$(date +%s%N)
copy_proved "$game/saves" "$work/tool-safety"
copy_proved "$data/backups/$id/$backup/saves" "$work/tool-restored"
sync
theirs=$(ms_since "$start")
rm -rf "$work/tool-safety" "$work/tool-restored"
sync
start=$(date +%s%N)
harness restore "{\"id\":\"$id\",\"backup\":\"$backup\"}" > "$work/restore.out"
ours=$(ms_since "$start")
[ -f "$game/transaction.json" ] && grep -q complete "$game/transaction.json" || { echo "restore: failed"; exit 1; }
report restore "$ours" "$theirs"
exit $status
