#!/bin/sh
# The ways of listing a tree side by side (bench/tree_ways.cpp): every way on trees of three
# shapes, free to use the machine's cores and held to one (the program and its Wine server both
# under taskset -c 0), as ratios to the single-thread FindFirstFileExA walk of the same round.
# Each round runs every way once, in turns, with hyperfine, so that the shared machine's load
# falls on every way alike; the medians of the rounds' ratios are printed with their lowest and
# highest, as a markdown table.
#
#   bench/tree_ways.sh ROUNDS
#
# TREE_SIZE (200000) sets the trees' size, DENSITIES ("16 5 200") their entries a folder, HOLDS
# ("free one") the ways of running. Round 0 warms up, is not counted, and checks that every way
# counts the same entries as the host's find.
set -eu
cd "$(dirname "$0")/.."
root=$PWD
[ $# -eq 1 ] || { echo "usage: bench/tree_ways.sh ROUNDS" >&2; exit 2; }
rounds=$1
size=${TREE_SIZE:-200000}
densities=${DENSITIES:-16 5 200}
holds=${HOLDS:-free one}
# The single-thread FindFirstFileExA walk comes first: every ratio is taken against it.
ways="ansi:1 wide:1 nt64:1 nt256:1 ntpath256:1 nt64:3 nt256:3 ntpath256:3 wide:3 nt64:4 nt256:4 ntpath256:4 wide:4"

cmake -S bench -B build/bench/host -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/bench/host >/dev/null
cmake -S bench -B build/bench/windows -G Ninja -DCMAKE_BUILD_TYPE=Release \
    --toolchain "$root/cmake/mingw-w64-i686.cmake" >/dev/null
cmake --build build/bench/windows >/dev/null
walker=$root/build/bench/windows/bin/tree_ways.exe

out=$root/build/bench/tree-ways-$(echo "$densities $holds" | tr " " "-")
rm -rf "$out"
mkdir -p "$out" "$root/build/bench/trees"
. "$root/bench/wine_prefix.sh"
bench_prefix "$root/build/bench/wine-ways"
free_run=$wine_run
# Held to one core, the Wine server must be too: a program crosses to it for every folder. Like
# the free prefix's server (bench/wine_prefix.sh), it inherits none of the descriptors above 2.
one_prefix=$root/build/bench/wine-ways-one
one_run="taskset -c 0 $root/cmake/wine-run.sh $one_prefix"
WINEPREFIX="$one_prefix" wineserver -k 2>/dev/null || true
$one_run cmd /c exit 0 >/dev/null 2>&1 3>&- 4>&- 5>&- 6>&- 7>&- 8>&- 9>&- || true
WINEPREFIX="$one_prefix" wineserver -w
taskset -c 0 env WINEPREFIX="$one_prefix" wineserver -p 3>&- 4>&- 5>&- 6>&- 7>&- 8>&- 9>&-
trap 'WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true; WINEPREFIX="$one_prefix" wineserver -k 2>/dev/null || true' EXIT

winpath() { printf 'Z:%s' "$1" | tr '/' '\\'; }
run_of() { if [ "$1" = one ]; then echo "$one_run"; else echo "$free_run"; fi; }

{
    echo "$(date -u '+%Y-%m-%d %H:%M') UTC, $(nproc) cores, $(wine --version), $(hyperfine --version)"
    echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
} > "$out/machine"

status=0
for round in $(seq 0 "$rounds"); do
    for density in $densities; do
        tree=$root/build/bench/trees/s1-n$size-f$density
        [ -d "$tree" ] || "$root/build/bench/host/generate_tree" 1 "$size" "$tree" "$density"
        for held in $holds; do
            run=$(run_of "$held")
            if [ "$round" = 0 ]; then
                expected=$(find "$tree" -mindepth 1 | wc -l)
                for way in $ways; do
                    counted=$($run "$walker" "${way%:*}" "${way#*:}" "$(winpath "$tree")" | tr -d '\r')
                    [ "$counted" = "$expected" ] ||
                        { echo "$way ($held, 1 in $density) counted $counted of $expected" >&2; status=1; }
                done
                continue
            fi
            set --
            for way in $ways; do
                set -- "$@" --command-name "$way" "$run $walker ${way%:*} ${way#*:} '$(winpath "$tree")'"
            done
            hyperfine -N --runs 1 --style none --export-csv "$out/round$round-$held-$density.csv" "$@" >/dev/null
            # command,mean,...: with one run the mean is the run's time.
            awk -F, -v round="$round" -v held="$held" -v density="$density" \
                'NR > 1 { print round, held, density, $1, $2 }' "$out/round$round-$held-$density.csv" >> "$out/times"
        done
    done
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)" >> "$out/machine"

# stats: the median, lowest and highest of the numbers on standard input.
stats() { sort -n | awk '{ v[NR] = $1 } END { printf "%.2f (%.2f-%.2f)", v[int((NR + 1) / 2)], v[1], v[NR] }'; }
ratios() {
    awk -v held="$1" -v density="$2" -v way="$3" '
        $2 == held && $3 == density && $4 == "ansi:1" { base[$1] = $5 }
        $2 == held && $3 == density && $4 == way { t[$1] = $5 }
        END { for (r in t) print t[r] / base[r] }' "$out/times"
}
seconds_of() {
    awk -v held="$1" -v density="$2" '$2 == held && $3 == density && $4 == "ansi:1" { print $5 }' "$out/times" |
        sort -n | awk '{ v[NR] = $1 } END { printf "%.2f s", v[int((NR + 1) / 2)] }'
}

cat "$out/machine"
echo
printf '| way | threads |'
for density in $densities; do for held in $holds; do printf ' 1 in %s, %s |' "$density" "$held"; done; done
echo
printf '|---|---:|'
for density in $densities; do for held in $holds; do printf -- '---:|'; done; done
echo
for way in $ways; do
    printf '| %s | %s |' "${way%:*}" "${way#*:}"
    for density in $densities; do for held in $holds; do printf ' %s |' "$(ratios "$held" "$density" "$way" | stats)"; done; done
    echo
done
printf '| ansi, seconds | 1 |'
for density in $densities; do for held in $holds; do printf ' %s |' "$(seconds_of "$held" "$density")"; done; done
echo
exit $status
