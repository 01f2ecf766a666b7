#!/usr/bin/env bash
# newsFeed answered from fresh caches, through the harness, against jq doing the same filter,
# merge, sort and cut of the same two files: a news document of 1,000 entries (about 2 MiB) and a
# patch-notes list of about 1 MiB, stored as the program stores them. Both sides are whole
# processes; they take turns for several rounds, the first side changing each round, and the
# verdict is the median of the rounds' ratios of our time over jq's (target: within 1.0).
# Any request the harness would make goes to a closed local port, never to the service.
#   bench/news.bench.sh BUILD_DIR
set -euo pipefail
build=${1:-build}
dispatch=$(cd "$build" && pwd)/tolm-dispatch
rounds=${TOLM_BENCH_RUNS:-15}
[ -x "$dispatch" ] || { echo "news: $dispatch is missing (build tolm-dispatch)"; exit 1; }
command -v jq >/dev/null || { echo "news: jq is missing"; exit 1; }
work=$(mktemp -d /tmp/tolm-news-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
data="$work/data/app.tolm.launcher"
mkdir -p "$data/cache"

# Dates spread over 1,000 days in shuffled order; every entry qualifies.
jq -n '{version: 1, entries: [range(1000) as $i | {
    id: "news-\($i)", title: "Article \($i)", newsType: ["Java", "Bedrock"],
    date: ((1600000000 + (($i * 7919) % 1000) * 86400) | strftime("%Y-%m-%dT%H:%M:%SZ")),
    readMoreLink: "https://www.minecraft.net/en-us/article/article-\($i)",
    newsPageImage: {url: "/v2/images/news-\($i).png"}, text: ("Caves and cliffs. " * 100)}]}' \
  >"$data/cache/official-news.json"
jq -n '{version: 1, entries: [range(500) as $i | {
    id: "notes-\($i)", title: "Minecraft 1.\($i)", version: "1.\($i)",
    type: (if $i % 3 == 0 then "snapshot" else "release" end),
    date: ((1600000000 + (($i * 331) % 500) * 172800) | strftime("%Y-%m-%dT%H:%M:%SZ")),
    contentPath: "javaPatchNotes/release-1.\($i).json", image: {url: "/v2/images/notes-\($i).png"},
    shortText: ("Tricky trials. " * 120)}]}' >"$data/cache/java-patch-notes.json"
echo "inputs: news $(du -k "$data/cache/official-news.json" | cut -f1) KiB, patch notes $(du -k "$data/cache/java-patch-notes.json" | cut -f1) KiB"

ours() {
  touch "$data/cache/official-news.json" "$data/cache/java-patch-notes.json"
  XDG_DATA_HOME="$work/data" APPDATA= "$dispatch" --connect-to launchercontent.mojang.com:443:127.0.0.1:9 newsFeed '{}'
}
filter='
  def cut: if type == "string" then .[0:300] else "" end;
  def image: if type == "string" and startswith("/v2/images/") and (utf8bytelength < 200) and (contains("..") | not)
    then "https://launchercontent.mojang.com" + . else null end;
  ([$news[0].entries[] | select((.title | type == "string") and (.title | utf8bytelength < 500)
      and (.title | test("\\S")) and (.readMoreLink | type == "string")
      and (.readMoreLink | test("^https://(www\\.)?minecraft\\.net/(.*/)?article/"))
      and ((.newsType | type == "array") and (.newsType | index("Java") != null)))
    | {date, id, image: ((.newsPageImage.url | image) // (.playPageImage.url | image)), kind: "news",
       link: .readMoreLink, text: (.text | cut), title}]
   + [$notes[0].entries[] | select((.type == "release" or .type == "snapshot") and (.title | type == "string")
      and (.contentPath | type == "string")
      and (.contentPath | test("^(javaPatchNotes/)?[A-Za-z0-9._-]{5,}$")) and (.contentPath | endswith(".json"))
      and (.contentPath | contains("..") | not) and (.contentPath | utf8bytelength <= 159))
    | {contentPath, date, id, image: (.image.url | image), kind: .type, text: (.shortText | cut), title, version}])
  | to_entries | sort_by([(.value.date | if type == "string" then . else "" end), -.key]) | reverse | .[0:40]
  | map(.value) | {cached: false, fetchedAt: (now | todate), items: .}'
theirs() {
  jq -c -n --slurpfile news "$data/cache/official-news.json" --slurpfile notes "$data/cache/java-patch-notes.json" \
    "$filter"
}

# Both sides give the same 40 items.
ours_items=$(ours | jq -c '.ok.items')
theirs_items=$(theirs | jq -c '.items')
if [ "$ours_items" != "$theirs_items" ]; then
  echo "news: the two sides disagree on the items"
  exit 1
fi
echo "both sides answer the same $(jq length <<<"$ours_items") items"

ms() {  # ms FUNCTION: milliseconds of one run
  local start
  start=$(date +%s%N)
  "$1" >/dev/null
  echo $((($(date +%s%N) - start) / 1000000))
}
ours >/dev/null
theirs >/dev/null
ratios=() ours_ms=() theirs_ms=()
for round in $(seq "$rounds"); do
  if [ $((round % 2)) = 1 ]; then
    a=$(ms ours)
    b=$(ms theirs)
  else
    b=$(ms theirs)
    a=$(ms ours)
  fi
  ours_ms+=("$a")
  theirs_ms+=("$b")
  ratios+=("$(awk -v a="$a" -v b="$b" 'BEGIN { printf "%.4f", (b > 0 ? a / b : 99) }')")
done
median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
echo "newsFeed from fresh caches: median $(median "${ours_ms[@]}") ms; jq: median $(median "${theirs_ms[@]}") ms; $rounds rounds"
awk -v r="$(median "${ratios[@]}")" -v target=1.0 'BEGIN {
  printf "newsFeed over jq, median of paired ratios: %.2f (target %s) %s\n", r, target, (r <= target ? "PASS" : "ABOVE TARGET")
  exit (r <= target ? 0 : 1) }'
