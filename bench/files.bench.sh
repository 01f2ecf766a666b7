#!/usr/bin/env bash
# Times the storage module's file jobs against public tools on the same input, in one run, and
# prints our time over the tool's (below 1 is faster): bench/files.bench.sh BUILD_DIR. The sides
# take turns for several rounds, the first side changing each round, each from a settled disk;
# the ratio is the median of the rounds' ratios.
#   hash_file            vs sha1sum / sha256sum   on a 1 GiB file          (target: within 1.1)
#   copy_tree_verified   vs cp -r + sha256sum     of both trees, 10,000 files (target: within 1.5)
#   extract_archive_safely vs bsdtar -xf          on a 20,000-entry ZIP    (target: within 1.5)
# Inputs are made in a fresh folder under /tmp and removed at the end.
set -euo pipefail
build=${1:-build}
tool=$(cd "$build" && pwd)/bench/tolm-files-bench
work=$(mktemp -d /tmp/tolm-files-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"

echo "making inputs in $work"
head -c 1G /dev/urandom > big.bin
# 10,000 random files of 16 KiB in 100 folders.
mkdir tree
for d in $(seq 0 99); do
  mkdir "tree/d$d"
  head -c $((100 * 16 * 1024)) /dev/urandom | split -a 2 -d -b 16K - "tree/d$d/f"
done
# 20,000 entries (200 folders of 99 small compressible files), zipped with deflate by bsdtar.
mkdir ziptree
for d in $(seq 0 199); do
  mkdir "ziptree/p$d"
  seq 1 $((3000 + d * 10)) > lines.txt
  split -a 2 -d -n 99 lines.txt "ziptree/p$d/f"
done
(cd ziptree && bsdtar -c --format zip -f ../entries.zip p*)
echo "tree: $(find tree -type f | wc -l) files, $(du -sh tree | cut -f1); zip: $(bsdtar -tf entries.zip | wc -l) entries"

# Milliseconds that the command takes, after `prepare` and a settled disk.
timed() {  # timed PREPARE COMMAND
  bash -c "$1" || return 1
  sync
  local start
  start=$(date +%s%N)
  bash -c "$2" >/dev/null || return 1
  echo $((($(date +%s%N) - start) / 1000000))
}

run() {  # run NAME TARGET PREPARE OURS THEIRS
  local name=$1 target=$2 prepare=$3 ours theirs pairs=() round
  for round in 1 2 3 4 5; do
    if [ $((round % 2)) = 1 ]; then
      ours=$(timed "$prepare" "$4") && theirs=$(timed "$prepare" "$5") || { missed=1; echo "$name: failed"; return; }
    else
      theirs=$(timed "$prepare" "$5") && ours=$(timed "$prepare" "$4") || { missed=1; echo "$name: failed"; return; }
    fi
    pairs+=("$ours $theirs")
  done
  printf '%s\n' "${pairs[@]}" | awk -v name="$name" -v target="$target" '
    { ours[NR] = $1; theirs[NR] = $2; ratio[NR] = $1 / $2 }
    function median(a, n,   i, j, t, b) { for (i = 1; i <= n; i++) b[i] = a[i]
      for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (b[j] < b[i]) { t = b[i]; b[i] = b[j]; b[j] = t }
      return b[int((n + 1) / 2)] }
    END { r = median(ratio, NR)
      printf "%-34s ours %.3f s  tool %.3f s  paired ratio %.2f (%d rounds) (target %s) %s\n", name,
             median(ours, NR) / 1000, median(theirs, NR) / 1000, r, NR, target, (r <= target ? "PASS" : "ABOVE TARGET")
      exit (r <= target ? 0 : 1) }' || missed=1
}

missed=0

run "hash_file sha1 (1 GiB)" 1.1 true "$tool hash big.bin sha1" "sha1sum big.bin"
run "hash_file sha256 (1 GiB)" 1.1 true "$tool hash big.bin sha256" "sha256sum big.bin"
run "copy_tree_verified (10,000 files)" 1.5 "rm -rf copy" "$tool copy tree copy" \
  "cp -r tree copy && find tree copy -type f -exec sha256sum {} + >/dev/null"
run "extract_archive_safely (20,000)" 1.5 "rm -rf out && mkdir out" "$tool extract entries.zip out" \
  "bsdtar -xf entries.zip -C out"
exit "$missed"
