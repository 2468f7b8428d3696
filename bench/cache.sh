#!/bin/sh
# The listing cache's benchmark: on the generated trees, mavrelScan.exe without the cache, a
# first run with ScanCache=1 (no cache yet), a rescan of the unchanged tree, and a rescan after 1 %
# of the folders changed, run in turns round after round so that the shared machine's load falls
# on each alike; then the peak memory of the 2-million-entry rescan against a run without the
# cache. Prints medians and ratios and keeps them in build/bench/results/cache-DATE-TIME/.
#
#   bench/cache.sh           200 thousand entries (5 rounds) and 2 million (3 rounds)
#   bench/cache.sh --smoke   tiny trees, one round each, to prove that it runs
#
# CACHE_ROUNDS and CACHE_LARGE_ROUNDS override the rounds, CACHE_SIZES the trees ("200000" for
# the smaller one alone; peak memory is then measured on it). Every run's list is compared with the
# run without the cache; timings are never judged here.
set -eu
cd "$(dirname "$0")/.."
root=$PWD

smoke=0
[ "${1:-}" = --smoke ] && smoke=1

scripts/setup-debian.sh >/dev/null
cmake --preset windows >/dev/null
cmake --build --preset windows >/dev/null
cmake -S bench -B build/bench/host -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/bench/host >/dev/null

out=$root/build/bench
host=$out/host
scanner=$root/build/windows/bin/mavrelScan.exe
if [ "$smoke" = 1 ]; then
    results=$out/results/cache-smoke
    sizes="2000 5000" rounds_small=1 rounds_large=1 memory_trials=1
else
    results=$out/results/cache-$(date +%Y%m%d-%H%M%S)
    sizes=${CACHE_SIZES:-200000 2000000} rounds_small=${CACHE_ROUNDS:-5} rounds_large=${CACHE_LARGE_ROUNDS:-3} memory_trials=3
fi
rm -rf "$results"
mkdir -p "$results" "$out/trees" "$out/runs"

. "$root/bench/wine_prefix.sh"
bench_prefix "$out/wine-cache"

winpath() { printf 'Z:%s' "$1" | tr '/' '\\'; }
crlf() { sed 's/$/\r/'; }
middle() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

# One run folder: the scanner, its settings (one key=value per argument after the name) and the
# tree rule.
make_run() {
    dir=$out/runs/$1
    tree=$2
    shift 2
    rm -rf "$dir"
    mkdir -p "$dir/data"
    cp "$scanner" "$dir/"
    printf '%s,*\n' "$(winpath "$tree")" | crlf > "$dir/ScanRule.ini"
    { echo "[GENERAL]"; echo "ProgressShow=0"; echo "PriorityStockCount=0"; for s in "$@"; do echo "$s"; done; } | crlf \
        > "$dir/mavrelScan.ini"
    echo "$dir"
}

# Times one run of the scanner in folder $1 into the file $2 (wall seconds, less the hand-off's
# fixed wait of one second before it starts the main application again).
timed() {
    /usr/bin/time -f "%e" -o "$results/last.time" $wine_run "$1/mavrelScan.exe"
    awk '{ printf "%.3f\n", $1 - 1.0 }' "$results/last.time" >> "$2"
}

summary=$results/summary.md
{
    echo "Date $(date -u +%Y-%m-%d), $(nproc) cores, $(wine --version). Medians of runs in turns, the hand-off's 1000 ms"
    echo "subtracted. A change of 1 % of the folders adds one file to each of that many folders, chosen at random."
    [ "$smoke" = 1 ] && echo "A smoke run: it proves that every measurement runs; its figures mean nothing."
    echo
    echo "| tree | without cache | first run, ScanCache=1 | rescan, unchanged | rescan, 1 % of folders changed |"
    echo "|---|---|---|---|---|"
} > "$summary"

for size in $sizes; do
    tree=$out/trees/s1-n$size
    "$host/generate_tree" 1 "$size" "$tree"
    # Changes of earlier benchmark runs are taken away, so that every run sees the generated tree.
    find "$tree" -name 'cache-bench-*' -delete
    plain=$(make_run cache-plain-$size "$tree")
    cached=$(make_run cache-on-$size "$tree" ScanCache=1)
    rounds=$rounds_small
    [ "$size" = 2000000 ] && rounds=$rounds_large
    find "$tree" -type d > "$results/folders-$size.txt"
    folders=$(wc -l < "$results/folders-$size.txt")
    changed=$((folders / 100))
    [ "$changed" -ge 1 ] || changed=1
    for kind in plain first unchanged changed; do : > "$results/$kind-$size.times"; done
    # Round 0 warms the caches and is not counted.
    for round in $(seq 0 "$rounds"); do
        sink=$results/warm.times
        timed "$plain" "$([ "$round" = 0 ] && echo "$sink" || echo "$results/plain-$size.times")"
        cp "$plain/data/path" "$results/plain-$size.txt"
        rm -f "$cached/data/path.cache"
        timed "$cached" "$([ "$round" = 0 ] && echo "$sink" || echo "$results/first-$size.times")"
        cmp "$results/plain-$size.txt" "$cached/data/path"
        timed "$cached" "$([ "$round" = 0 ] && echo "$sink" || echo "$results/unchanged-$size.times")"
        cmp "$results/plain-$size.txt" "$cached/data/path"
        shuf -n "$changed" "$results/folders-$size.txt" | while read -r folder; do
            : > "$folder/cache-bench-$round.txt"
        done
        timed "$cached" "$([ "$round" = 0 ] && echo "$sink" || echo "$results/changed-$size.times")"
        # The list with the changes must be that of a run without the cache.
        $wine_run "$plain/mavrelScan.exe"
        cmp "$plain/data/path" "$cached/data/path"
    done
    t_plain=$(middle < "$results/plain-$size.times")
    t_first=$(middle < "$results/first-$size.times")
    t_unchanged=$(middle < "$results/unchanged-$size.times")
    t_changed=$(middle < "$results/changed-$size.times")
    echo "| $size entries, $folders folders | $t_plain s | $t_first s, $(ratio "$t_first" "$t_plain") | $t_unchanged s, $(ratio "$t_unchanged" "$t_plain") | $t_changed s, $(ratio "$t_changed" "$t_plain") ($changed folders) |" >> "$summary"
    find "$tree" -name 'cache-bench-*' -delete
done

# Peak memory of the largest tree: a run without the cache and a rescan with it, in turns.
size=$(echo $sizes | tr ' ' '\n' | tail -1)
plain=$out/runs/cache-plain-$size
cached=$out/runs/cache-on-$size
: > "$results/memory-plain.txt"
: > "$results/memory-rescan.txt"
$wine_run "$cached/mavrelScan.exe"
for trial in $(seq "$memory_trials"); do
    "$host/peak_memory" "$results/memory-plain.txt" $wine_run "$plain/mavrelScan.exe"
    "$host/peak_memory" "$results/memory-rescan.txt" $wine_run "$cached/mavrelScan.exe"
done
cmp "$plain/data/path" "$cached/data/path"
m_plain=$(middle < "$results/memory-plain.txt")
m_rescan=$(middle < "$results/memory-rescan.txt")
{
    echo
    echo "Peak memory (VmHWM), $size entries: without cache $m_plain KiB, rescan with the cache $m_rescan KiB," \
        "ratio $(ratio "$m_rescan" "$m_plain"); cache file $(stat -c %s "$cached/data/path.cache") bytes."
} >> "$summary"

echo
cat "$summary"
echo
echo "Kept in $results."
