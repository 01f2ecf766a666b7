#!/usr/bin/env bash
# Times hash_import_folder of a game folder holding 2 GB in 20,000 files (saves, mods, packs,
# options) against `find … -type f -print0 | sort -z | xargs -0 sha256sum` of the same items, in
# one run: bench/import_folder.bench.sh BUILD_DIR [FILES]. The folder is read once before timing,
# so both sides read from the page cache; the two take turns for several rounds, the first
# changing each round; each figure is the median of its rounds, the ratio the median of the
# rounds' ratios (target: within 1.2).
set -euo pipefail
build=${1:-build}
files=${2:-20000}
tool=$(cd "$build" && pwd)/bench/tolm-import-folder-bench
work=$(mktemp -d /tmp/tolm-import-folder-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"

echo "making a game folder of $files files of 100 KiB in $work"
game=$work/game
mkdir -p "$game/saves/World" "$game/mods" "$game/resourcepacks" "$game/logs" "$game/versions/1.21"
for d in $(seq 0 $((files / 100 - 2))); do
  mkdir "$game/saves/World/r$d"
  head -c $((100 * 100 * 1024)) /dev/urandom | split -a 2 -d -b 100K - "$game/saves/World/r$d/f"
done
head -c $((99 * 100 * 1024)) /dev/urandom | split -a 2 -d -b 100K --additional-suffix=.jar - "$game/mods/m"
head -c $((100 * 1024)) /dev/urandom > "$game/options.txt"
# Outside the six items: never read by either side.
head -c $((64 * 1024 * 1024)) /dev/urandom > "$game/logs/latest.log"
echo '{"id":"1.21"}' > "$game/versions/1.21/1.21.json"
items="saves mods resourcepacks shaderpacks options.txt servers.dat"
echo "items: $(cd "$game" && find $items -type f 2>/dev/null | wc -l) files, $(cd "$game" && du -shc $items 2>/dev/null | tail -1 | cut -f1)"
cat $(cd "$game" && find $items -type f 2>/dev/null | sed "s|^|$game/|") > /dev/null
"$tool" "$game"

# Milliseconds that the command takes.
timed() {
  local start
  start=$(date +%s%N)
  bash -c "$1" >/dev/null 2>&1 || return 1
  echo $((($(date +%s%N) - start) / 1000000))
}

ours_cmd="$tool $game"
tools_cmd="cd $game && find $items -type f -print0 2>/dev/null | sort -z | xargs -0 sha256sum"
rows=()
for round in 1 2 3 4 5; do
  case $((round % 2)) in
    1) o=$(timed "$ours_cmd") && t=$(timed "$tools_cmd") ;;
    0) t=$(timed "$tools_cmd") && o=$(timed "$ours_cmd") ;;
  esac || { echo "hash_import_folder (2 GB, $files files): failed"; exit 1; }
  rows+=("$o $t")
done
printf '%s\n' "${rows[@]}" | awk -v target=1.2 -v files="$files" '
  { ours[NR] = $1; tools[NR] = $2; ratio[NR] = $1 / ($2 > 0 ? $2 : 1) }
  function median(a, n,   i, j, t, b) { for (i = 1; i <= n; i++) b[i] = a[i]
    for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (b[j] < b[i]) { t = b[i]; b[i] = b[j]; b[j] = t }
    return b[int((n + 1) / 2)] }
  END { r = median(ratio, NR)
    printf "hash_import_folder (2 GB, %d files)   ours %.3f s  find|sort|xargs sha256sum %.3f s  ratio %.2f (%d rounds) (target %s) %s\n",
           files, median(ours, NR) / 1000, median(tools, NR) / 1000, r, NR, target,
           (r <= target ? "PASS" : "ABOVE TARGET")
    exit (r <= target ? 0 : 1) }'
