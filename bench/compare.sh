#!/bin/sh
# Tells whether a change to the scanner made it faster: runs two or more builds of
# mavrelScan.exe on the same rules and settings in turn, round after round, so that a change in
# the machine's load falls on every build alike, and prints each build's median wall time and
# median CPU time. The shared machine's load shifts within minutes; hyperfine, which finishes
# one command's runs before the next command starts, would blame that shift on a build.
#
#   bench/compare.sh RUNFOLDER ROUNDS NAME=EXE [NAME=EXE...]
#
# RUNFOLDER holds ScanRule.ini and mavrelScan.ini (and data\path when the old list matters); each
# build runs in a copy of it of its own, so every build sees the same old list each time.
# Set KEEP_OLD_LIST=0 to remove data\path before every run.
set -eu
cd "$(dirname "$0")/.."
root=$PWD
[ $# -ge 4 ] || { echo "usage: bench/compare.sh RUNFOLDER ROUNDS NAME=EXE NAME=EXE..." >&2; exit 2; }
template=$(cd "$1" && pwd)
rounds=$2
shift 2

out=$root/build/bench/compare
rm -rf "$out"
mkdir -p "$out"
. "$root/bench/wine_prefix.sh"
bench_prefix "$root/build/bench/wine-compare"

names=""
for build in "$@"; do
    name=${build%%=*}
    mkdir -p "$out/$name"
    cp -R "$template/." "$out/$name/"
    cp "${build#*=}" "$out/$name/mavrelScan.exe"
    names="$names $name"
done

for round in $(seq 0 "$rounds"); do
    for name in $names; do
        [ "${KEEP_OLD_LIST:-1}" = 1 ] || rm -f "$out/$name/data/path"
        # Round 0 warms the caches and is not counted.
        /usr/bin/time -f "%e %U %S" -o "$out/$name.time" $wine_run "$out/$name/mavrelScan.exe"
        [ "$round" = 0 ] || cat "$out/$name.time" >> "$out/$name.times"
    done
done

middle() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
printf '%-16s %10s %10s\n' build "wall (s)" "CPU (s)"
for name in $names; do
    wall=$(awk '{ print $1 }' "$out/$name.times" | middle)
    cpu=$(awk '{ print $2 + $3 }' "$out/$name.times" | middle)
    printf '%-16s %10s %10s\n' "$name" "$wall" "$cpu"
done
