#!/bin/sh
# The scanner on a tree of 4 million entries against the reference walker: the wall time with
# ProgressShow=0 and the peak memory of each run, builds and walker in turns, round after round,
# so that the shared machine's load falls on every command alike. Each round's ratios are taken
# within the round (a build's wall time less the hand-off's 1000 ms against the walker's; its peak
# resident set against the walker's), and the medians of those ratios are printed with their
# lowest and highest. Every list is compared with the reference walker's byte for byte.
#
#   bench/large_tree.sh ROUNDS NAME=EXE [NAME=EXE...]
#
# The tree (seed 1, one entry in 16 a folder) is made once into build/bench/trees and kept for
# the next run; making it takes some minutes and a few GB of the disk. TREE_SIZE (4000000) sets
# its size; WARMUP=0 leaves out the round that warms the caches, which is not counted. The peak is
# the resident-set peak that the kernel reports for the waited-for run (GNU time's %M), the same
# figure that bench/peak_memory gives. A round of one build takes about as long as two walks of
# the tree.
set -eu
cd "$(dirname "$0")/.."
root=$PWD
[ $# -ge 2 ] || { echo "usage: bench/large_tree.sh ROUNDS NAME=EXE [NAME=EXE...]" >&2; exit 2; }
rounds=$1
shift
size=${TREE_SIZE:-4000000}
first=0
[ "${WARMUP:-1}" = 1 ] || first=1

cmake -S bench -B build/bench/host -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/bench/host >/dev/null
cmake -S bench -B build/bench/windows -G Ninja -DCMAKE_BUILD_TYPE=Release \
    --toolchain "$root/cmake/mingw-w64-i686.cmake" >/dev/null
cmake --build build/bench/windows >/dev/null
bin=$root/build/bench/windows/bin

out=$root/build/bench/large-tree
rm -rf "$out"
mkdir -p "$out" "$root/build/bench/trees"
tree=$root/build/bench/trees/s1-n$size
"$root/build/bench/host/generate_tree" 1 "$size" "$tree"
. "$root/bench/wine_prefix.sh"
bench_prefix "$root/build/bench/wine-large-tree"
winpath() { printf 'Z:%s' "$1" | tr '/' '\\'; }
crlf() { sed 's/$/\r/'; }

names=""
for build in "$@"; do
    name=${build%%=*}
    names="$names $name"
    mkdir -p "$out/$name/data"
    cp "${build#*=}" "$out/$name/mavrelScan.exe"
    printf '%s,*\n' "$(winpath "$tree")" | crlf > "$out/$name/ScanRule.ini"
    printf '[GENERAL]\nProgressShow=0\n' | crlf > "$out/$name/mavrelScan.ini"
done

# measure WHAT ROUND COMMAND...: one run's wall time and peak, noted unless the round warms up.
measure() {
    what=$1 round=$2
    shift 2
    start=$(date +%s)
    /usr/bin/time -f "%e %M" -o "$out/time" "$@" >/dev/null 2>&1 || echo "$what: exit code $? in round $round" >&2
    [ "$round" = 0 ] || echo "$round $what $(cat "$out/time")" >> "$out/times"
    echo "round $round: $what $(cat "$out/time") ($(($(date +%s) - start)) s)" >&2
}

for round in $(seq "$first" "$rounds"); do
    measure reference "$round" $wine_run "$bin/reference_walker.exe" "$(winpath "$tree")" '*' \
        "$(winpath "$out/reference.txt")"
    for name in $names; do
        # The list the run before left is the old list, as it is for a scheduled run.
        measure "$name" "$round" $wine_run "$out/$name/mavrelScan.exe"
    done
done

status=0
for name in $names; do
    cmp -s "$out/$name/data/path" "$out/reference.txt" ||
        { echo "$name: the list differs from the reference walker's" >&2; status=1; }
done

# stats: the median, lowest and highest of the numbers on standard input.
stats() { sort -n | awk '{ v[NR] = $1 } END { printf "%.2f (%.2f-%.2f)", v[int((NR + 1) / 2)], v[1], v[NR] }'; }
# ratios NAME FIELD CUT: each round's (NAME's FIELD - CUT) against the reference's FIELD.
ratios() {
    awk -v name="$1" -v field="$2" -v cut="$3" '
        $2 == name { a[$1] = $field - cut }
        $2 == "reference" { b[$1] = $field }
        END { for (r in a) if (r in b) print a[r] / b[r] }' "$out/times"
}
# median_of NAME FIELD CUT FORMAT: the median of NAME's FIELD less CUT.
median_of() { awk -v name="$1" -v field="$2" -v cut="$3" '$2 == name { print $field - cut }' "$out/times" |
    sort -n | awk -v format="$4" '{ v[NR] = $1 } END { printf format, v[int((NR + 1) / 2)] }'; }

echo "$size entries, $(awk '$2 == "reference"' "$out/times" | wc -l) rounds counted"
printf '%-14s %9s %22s %12s %22s\n' run "wall (s)" "against reference" "peak (KiB)" "against reference"
printf '%-14s %9s %22s %12s\n' reference "$(median_of reference 3 0 %.3f)" "" "$(median_of reference 4 0 %d)"
for name in $names; do
    printf '%-14s %9s %22s %12s %22s\n' "$name" "$(median_of "$name" 3 1 %.3f)" "$(ratios "$name" 3 1 | stats)" \
        "$(median_of "$name" 4 0 %d)" "$(ratios "$name" 4 0 | stats)"
done
exit $status
