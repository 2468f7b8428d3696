#!/bin/sh
# What the rule checker costs beside the run it checks: mavrelScan.exe with ProgressShow=0 and
# mavrelScanCheck.exe (--list, the report, and --why --stdin with every path of the tree) on the
# same 200-thousand-entry tree and rules, in turns, round after round, so that a change in the
# machine's load falls on every command alike. Prints each command's median wall time and its
# ratio to the scanner's run without the hand-off's fixed second.
#
#   bench/check.sh [ROUNDS] [ENTRIES]     (5 rounds of 200000 entries by default)
set -eu
cd "$(dirname "$0")/.."
root=$PWD
rounds=${1:-5}
size=${2:-200000}

cmake --preset windows >/dev/null
cmake --build --preset windows >/dev/null
cmake -S bench -B build/bench/host -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/bench/host >/dev/null

out=$root/build/bench/check
rm -rf "$out"
mkdir -p "$out/trees"
. "$root/bench/wine_prefix.sh"
bench_prefix "$root/build/bench/wine-check"

tree=$out/trees/s1-n$size
"$root/build/bench/host/generate_tree" 1 "$size" "$tree"
wtree=$(printf 'Z:%s' "$tree" | tr '/' '\\')

names="scan list report why"
for name in $names; do
    mkdir -p "$out/$name/data"
    cp build/windows/bin/mavrelScan.exe build/windows/bin/mavrelScanCheck.exe "$out/$name/"
    printf '%s,*\r\n' "$wtree" > "$out/$name/ScanRule.ini"
    printf '[GENERAL]\r\nProgressShow=0\r\n' > "$out/$name/mavrelScan.ini"
done
# Every path of the tree, as the scanner lists it, for --why; the list stays as every folder's
# old list, so that each command merges and compares the same one.
(cd "$out/scan" && $wine_run mavrelScan.exe)
for name in list report why; do cp "$out/scan/data/path" "$out/$name/data/path"; done
cp "$out/scan/data/path" "$out/paths.txt"

command_of() {
    case $1 in
    scan) echo "mavrelScan.exe" ;;
    list) echo "mavrelScanCheck.exe --list" ;;
    report) echo "mavrelScanCheck.exe" ;;
    why) echo "mavrelScanCheck.exe --why --stdin" ;;
    esac
}

for round in $(seq 0 "$rounds"); do
    for name in $names; do
        cd "$out/$name"
        # Round 0 warms the caches and is not counted.
        /usr/bin/time -f "%e" -o "$out/$name.time" $wine_run $(command_of $name) < "$out/paths.txt" > "$out/$name.out"
        [ "$round" = 0 ] || cat "$out/$name.time" >> "$out/$name.times"
        cd "$root"
    done
done

cmp -s "$out/list.out" "$out/scan/data/path" || { echo "--list differs from the scanner's list" >&2; exit 1; }
[ "$(grep -c '^listed' "$out/why.out")" = "$(wc -l < "$out/paths.txt")" ] ||
    { echo "--why did not call every path listed" >&2; exit 1; }

middle() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
scan=$(middle < "$out/scan.times")
# The scanner's hand-off always pauses one second; the check has no hand-off.
base=$(awk -v s="$scan" 'BEGIN { printf "%.3f", s - 1 }')
printf '%-10s %10s %8s\n' command "wall (s)" ratio
for name in $names; do
    wall=$(middle < "$out/$name.times")
    [ "$name" = scan ] && wall=$base
    printf '%-10s %10s %8s\n' "$name" "$wall" "$(awk -v a="$wall" -v b="$base" 'BEGIN { printf "%.2f", a / b }')"
done
