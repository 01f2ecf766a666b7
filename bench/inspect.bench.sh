#!/usr/bin/env bash
# Times inspect_archive (every entry's name checked and opened, the metadata files read) of a
# 50,000-entry ZIP against `unzip -l` and `bsdtar -tf` of the same file, in one run:
# bench/inspect.bench.sh BUILD_DIR. The three take turns for several rounds, the first changing
# each round; each figure is the median of its rounds, the ratio the median of the rounds' ratios
# against `unzip -l` (target: within 2). bsdtar's time is shown beside it, without a target.
set -euo pipefail
build=${1:-build}
tool=$(cd "$build" && pwd)/bench/tolm-inspect-bench
work=$(mktemp -d /tmp/tolm-inspect-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"

echo "making inputs in $work"
# 50,000 small files (250 folders of 200), zipped with deflate by bsdtar without folder entries,
# and a fabric.mod.json at the top in place of one of them.
mkdir tree
for d in $(seq 0 249); do
  mkdir "tree/p$d"
  seq 1 $((2000 + d)) > lines.txt
  split -a 3 -d -n 200 lines.txt "tree/p$d/f"
done
rm tree/p0/f000
echo '{"id":"bench","version":"1.0.0"}' > tree/fabric.mod.json
(cd tree && find . -type f | sed 's|^\./||' | sort > ../list && bsdtar -c --format zip -f ../entries.zip -T ../list)
echo "zip: $(bsdtar -tf entries.zip | wc -l) entries, $(du -h entries.zip | cut -f1)"
"$tool" entries.zip

# Milliseconds that the command takes.
timed() {
  local start
  start=$(date +%s%N)
  bash -c "$1" >/dev/null || return 1
  echo $((($(date +%s%N) - start) / 1000000))
}

ours_cmd="$tool entries.zip"
unzip_cmd="unzip -l entries.zip"
bsdtar_cmd="bsdtar -tf entries.zip"
rows=()
for round in 1 2 3 4 5 6 7; do
  case $((round % 3)) in
    1) o=$(timed "$ours_cmd") && u=$(timed "$unzip_cmd") && b=$(timed "$bsdtar_cmd") ;;
    2) u=$(timed "$unzip_cmd") && b=$(timed "$bsdtar_cmd") && o=$(timed "$ours_cmd") ;;
    0) b=$(timed "$bsdtar_cmd") && o=$(timed "$ours_cmd") && u=$(timed "$unzip_cmd") ;;
  esac || { echo "inspect_archive (50,000 entries): failed"; exit 1; }
  rows+=("$o $u $b")
done
printf '%s\n' "${rows[@]}" | awk -v target=2 '
  { ours[NR] = $1; unzip[NR] = $2; bsdtar[NR] = $3; ratio[NR] = $1 / ($2 > 0 ? $2 : 1) }
  function median(a, n,   i, j, t, b) { for (i = 1; i <= n; i++) b[i] = a[i]
    for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (b[j] < b[i]) { t = b[i]; b[i] = b[j]; b[j] = t }
    return b[int((n + 1) / 2)] }
  END { r = median(ratio, NR)
    printf "inspect_archive (50,000 entries)   ours %.3f s  unzip -l %.3f s  bsdtar -tf %.3f s  ratio to unzip -l %.2f (%d rounds) (target %s) %s\n",
           median(ours, NR) / 1000, median(unzip, NR) / 1000, median(bsdtar, NR) / 1000, r, NR, target,
           (r <= target ? "PASS" : "ABOVE TARGET")
    exit (r <= target ? 0 : 1) }'
