#!/usr/bin/env bash
# Times the storage module's file jobs against public tools on the same input, in one run, and
# prints our time over the tool's (below 1 is faster): bench/files.bench.sh BUILD_DIR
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

ratio() {  # ratio NAME CSV TARGET: first command's mean over the second's
  awk -F, -v name="$1" -v target="$3" 'NR == 2 { ours = $2 } NR == 3 { theirs = $2 }
    END { r = ours / theirs; printf "%-34s ours %.3f s  tool %.3f s  ratio %.2f (target %s) %s\n",
          name, ours, theirs, r, target, (r <= target ? "PASS" : "ABOVE TARGET"); exit (r <= target ? 0 : 1) }' "$2"
}

run() {  # run NAME TARGET PREPARE OURS THEIRS
  local name=$1 target=$2 prepare=$3
  hyperfine --style basic --warmup 1 --runs 5 --prepare "$prepare" --export-csv "$work/$name.csv" "$4" "$5" >/dev/null
  ratio "$name" "$work/$name.csv" "$target" || missed=1
}

missed=0

run "hash_file sha1 (1 GiB)" 1.1 true "$tool hash big.bin sha1" "sha1sum big.bin"
run "hash_file sha256 (1 GiB)" 1.1 true "$tool hash big.bin sha256" "sha256sum big.bin"
run "copy_tree_verified (10,000 files)" 1.5 "rm -rf copy" "$tool copy tree copy" \
  "cp -r tree copy && find tree copy -type f -exec sha256sum {} + >/dev/null"
run "extract_archive_safely (20,000)" 1.5 "rm -rf out && mkdir out" "$tool extract entries.zip out" \
  "bsdtar -xf entries.zip -C out"
exit "$missed"
