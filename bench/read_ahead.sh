#!/bin/sh
# What reading folders ahead on helper threads gives: builds of mavrelScan.exe against the
# reference walker, on the benchmark's tree (one entry in 16 a folder) and on one of about 5
# entries a folder, free to use the machine's cores and held to one (taskset -c 0), and the
# unchanged rescan with ScanCache=1 against a run without the cache. Everything runs in turns,
# round after round, so that the shared machine's load falls on every command alike; each
# round's ratios are taken within the round, and the medians of those ratios are printed with
# their lowest and highest.
#
#   bench/read_ahead.sh ROUNDS NAME=EXE[,KEY=VALUE...] [NAME=EXE...]
#
# KEY=VALUE pairs after a build's exe are added to its section "GENERAL" of mavrelScan.ini, so
# one exe can be timed under several settings (h8=main.exe,ReadAheadHelpers=8).
#
# TREE_SIZE (200000) sets the trees' size, DENSITIES ("16 5") their entries a folder, HELD
# ("free one") the ways the runs are held ("free" alone leaves out the runs on one core). The
# scanners' wall times have the hand-off's 1000 ms subtracted; round 0 warms up and is not
# counted. Every list is compared with the reference walker's byte for byte.
set -eu
cd "$(dirname "$0")/.."
root=$PWD
[ $# -ge 2 ] || { echo "usage: bench/read_ahead.sh ROUNDS NAME=EXE [NAME=EXE...]" >&2; exit 2; }
rounds=$1
shift
size=${TREE_SIZE:-200000}
densities=${DENSITIES:-16 5}
helds=${HELD:-free one}

cmake -S bench -B build/bench/host -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/bench/host >/dev/null
cmake -S bench -B build/bench/windows -G Ninja -DCMAKE_BUILD_TYPE=Release \
    --toolchain "$root/cmake/mingw-w64-i686.cmake" >/dev/null
cmake --build build/bench/windows >/dev/null
bin=$root/build/bench/windows/bin

out=$root/build/bench/read-ahead
rm -rf "$out"
mkdir -p "$out" "$root/build/bench/trees"
. "$root/bench/wine_prefix.sh"
bench_prefix "$root/build/bench/wine-read-ahead"
winpath() { printf 'Z:%s' "$1" | tr '/' '\\'; }
crlf() { sed 's/$/\r/'; }

names=""
for build in "$@"; do names="$names ${build%%=*}"; done

# One run folder per build, tree and way: the rule, the settings, the build.
for density in $densities; do
    tree=$root/build/bench/trees/s1-n$size-f$density
    [ -d "$tree" ] || "$root/build/bench/host/generate_tree" 1 "$size" "$tree" "$density"
    for build in "$@"; do
        name=${build%%=*}
        for way in plain cache; do
            dir=$out/$name-$way-f$density
            mkdir -p "$dir/data"
            exe=${build#*=}
            cp "${exe%%,*}" "$dir/mavrelScan.exe"
            printf '%s,*\n' "$(winpath "$tree")" | crlf > "$dir/ScanRule.ini"
            cache=0
            [ "$way" = cache ] && cache=1
            {
                printf '[GENERAL]\nProgressShow=0\nPriorityStockCount=0\nScanCache=%s\n' "$cache"
                case $exe in *,*) printf '%s\n' "${exe#*,}" | tr ',' '\n' ;; esac
            } | crlf > "$dir/mavrelScan.ini"
        done
        # The cache's first run writes the cache that every timed rescan reads.
        $wine_run "$out/$name-cache-f$density/mavrelScan.exe"
    done
done

# seconds COMMAND...: the wall time of one run, in seconds.
seconds() {
    /usr/bin/time -f "%e" -o "$out/time" "$@" >/dev/null 2>&1 || true
    cat "$out/time"
}

for round in $(seq 0 "$rounds"); do
    for density in $densities; do
        tree=$root/build/bench/trees/s1-n$size-f$density
        for held in $helds; do
            pin=""
            [ "$held" = one ] && pin="taskset -c 0"
            t=$(seconds $pin $wine_run "$bin/reference_walker.exe" "$(winpath "$tree")" '*' "$(winpath "$out/reference-f$density.txt")")
            [ "$round" = 0 ] || echo "$round reference $held $density $t" >> "$out/times"
            for name in $names; do
                t=$(seconds $pin $wine_run "$out/$name-plain-f$density/mavrelScan.exe")
                [ "$round" = 0 ] || echo "$round $name $held $density $t" >> "$out/times"
                if [ "$held" = free ]; then
                    t=$(seconds $wine_run "$out/$name-cache-f$density/mavrelScan.exe")
                    [ "$round" = 0 ] || echo "$round $name-rescan $held $density $t" >> "$out/times"
                fi
            done
        done
    done
done

status=0
for density in $densities; do
    for name in $names; do
        for way in plain cache; do
            cmp -s "$out/$name-$way-f$density/data/path" "$out/reference-f$density.txt" ||
                { echo "$name ($way, 1 in $density): the list differs from the reference walker's" >&2; status=1; }
        done
    done
done

# stats: the median, lowest and highest of the numbers on standard input.
stats() { sort -n | awk '{ v[NR] = $1 } END { printf "%.2f (%.2f-%.2f)", v[int((NR + 1) / 2)], v[1], v[NR] }'; }
# ratios WHAT HELD DENSITY BASE: each round's (WHAT - 1 s) / BASE, BASE the reference or a run.
ratios() {
    awk -v what="$1" -v held="$2" -v density="$3" -v base="$4" -v basecut="$5" '
        $3 == held && $4 == density && $2 == what { a[$1] = $5 - 1 }
        $3 == held && $4 == density && $2 == base { b[$1] = $5 - basecut }
        END { for (r in a) if (r in b) print a[r] / b[r] }' "$out/times"
}
seconds_of() { awk -v what="$1" -v held="$2" -v density="$3" -v cut="$4" \
    '$2 == what && $3 == held && $4 == density { print $5 - cut }' "$out/times" | sort -n |
    awk '{ v[NR] = $1 } END { printf "%.3f", v[int((NR + 1) / 2)] }'; }

printf '%-14s %-5s %-9s %9s %20s %9s %22s\n' build held tree "wall (s)" "against reference" "rescan" "rescan against plain"
for density in $densities; do
    for held in $helds; do
        printf '%-14s %-5s %-9s %9s\n' reference "$held" "1 in $density" "$(seconds_of reference "$held" "$density" 0)"
        for name in $names; do
            printf '%-14s %-5s %-9s %9s %20s' "$name" "$held" "1 in $density" \
                "$(seconds_of "$name" "$held" "$density" 1)" "$(ratios "$name" "$held" "$density" reference 0 | stats)"
            if [ "$held" = free ]; then
                printf ' %9s %22s' "$(seconds_of "$name-rescan" free "$density" 1)" \
                    "$(ratios "$name-rescan" free "$density" "$name" 1 | stats)"
            fi
            echo
        done
    done
done
exit $status
