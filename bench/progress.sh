#!/bin/sh
# What the progress displays cost the walk: one or more builds of mavrelScan.exe scan the
# benchmark's 200-thousand-entry tree with rule "TREE,*" (every entry matches and ticks) in five
# ways, in turns, round after round, so that the shared machine's changing load falls on every
# build and every way alike:
#
#   show0        ProgressShow 0, no main application
#   show2        ProgressShow 2, the dialog, on the virtual display
#   show0-app    ProgressShow 0 with the stand-in main application running
#   show1-per8   ProgressShow 1, the title bar, stand-in running, ProgressUpdatePer 8 (the default)
#   show1-per64  the same with ProgressUpdatePer 64
#
# Prints each build's median wall time per way, with the pauses that the run sequence mandates
# subtracted (the hand-off's 1000 ms, or 2000 ms with the main application running; the dialog's
# 1000 ms timer), and the ratios the progress displays are judged by: the dialog against show0,
# the title bar against show0-app. Every run's path list must equal every other's.
#
#   bench/progress.sh ROUNDS NAME=EXE [NAME=EXE...]
#
# TREE_SIZE (200000) changes the tree; WAYS (all five) picks some of the ways. Needs the windows preset built (the stand-in comes from
# it) and the tools of scripts/setup-debian.sh.
set -eu
cd "$(dirname "$0")/.."
root=$PWD
[ $# -ge 2 ] || { echo "usage: bench/progress.sh ROUNDS NAME=EXE [NAME=EXE...]" >&2; exit 2; }

if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi

rounds=$1
shift
size=${TREE_SIZE:-200000}

cmake -S bench -B build/bench/host -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/bench/host >/dev/null
cmake -S bench -B build/bench/windows -G Ninja -DCMAKE_BUILD_TYPE=Release \
    --toolchain "$root/cmake/mingw-w64-i686.cmake" >/dev/null
cmake --build build/bench/windows >/dev/null
helper=$root/build/bench/windows/bin/bench_helper.exe
stand_in=$root/build/windows/bin/mavrel.exe
[ -f "$stand_in" ] || { echo "build the windows preset first: $stand_in is missing" >&2; exit 1; }

out=$root/build/bench/progress
prefix=$root/build/bench/wine-progress
wine_run="$root/cmake/wine-run.sh $prefix"
trap 'WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true' EXIT
rm -rf "$out"
mkdir -p "$out" "$root/build/bench/trees"
$wine_run "$helper" >/dev/null 2>&1 || true
# No window manager on the virtual display: unmanaged windows need no answer from one (see
# bench/README.md).
$wine_run reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
WINEPREFIX="$prefix" wineserver -w
WINEPREFIX="$prefix" wineserver -p

tree=$root/build/bench/trees/s1-n$size
"$root/build/bench/host/generate_tree" 1 "$size" "$tree"
wtree=$(printf 'Z:%s' "$tree" | tr '/' '\\')

ways=${WAYS:-show0 show2 show0-app show1-per8 show1-per64}
settings_of() {
    case $1 in
    show0) echo "ProgressShow=0" ;;
    show2) echo "ProgressShow=2" ;;
    show0-app) echo "ProgressShow=0" ;;
    show1-per8) echo "ProgressShow=1" ;;
    show1-per64) echo "ProgressShow=1 ProgressUpdatePer=64" ;;
    esac
}
with_app() { case $1 in show0) return 1 ;; show2) return 1 ;; *) return 0 ;; esac; }
pause_of() { case $1 in show0) echo 1.0 ;; *) echo 2.0 ;; esac; }

names=""
for build in "$@"; do
    name=${build%%=*}
    names="$names $name"
    for way in $ways; do
        dir=$out/$name-$way
        mkdir -p "$dir/data"
        cp "${build#*=}" "$dir/mavrelScan.exe"
        cp "$stand_in" "$dir/mavrel.exe"
        printf '%s,*\r\n' "$wtree" > "$dir/ScanRule.ini"
        {
            printf '[GENERAL]\r\n'
            for setting in $(settings_of "$way"); do printf '%s\r\n' "$setting"; done
            # A restarted stand-in logs nowhere, as the one started for the run.
            printf 'mavrelCommandLine=.\\mavrel.exe /log:NUL\r\n'
        } > "$dir/mavrelScan.ini"
    done
done

for round in $(seq 0 "$rounds"); do
    for way in $ways; do
        for name in $names; do
            dir=$out/$name-$way
            if with_app "$way"; then
                (cd "$dir" && $wine_run "$helper" up '.\mavrel.exe /log:NUL' 30000)
            else
                $wine_run "$helper" down 30000
            fi
            # Round 0 warms the caches and is not counted.
            /usr/bin/time -f "%e %U %S" -o "$out/run.time" $wine_run "$dir/mavrelScan.exe"
            [ "$round" = 0 ] || cat "$out/run.time" >> "$out/$name-$way.times"
        done
    done
done
$wine_run "$helper" down 30000

first=""
for name in $names; do
    for way in $ways; do
        list=$out/$name-$way/data/path
        [ -n "$first" ] || first=$list
        cmp "$first" "$list"
    done
done

middle() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
median_of() { awk '{ print $1 }' "$out/$1-$2.times" | middle | awk -v p="$(pause_of "$2")" '{ printf "%.3f", $1 - p }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

echo "Tree of $size entries, $rounds rounds after one warm-up; median wall seconds, mandated pauses subtracted."
# The ratios whose ways ran: the dialog against show0, the title bar against show0-app.
judged=""
for pair in show2:show0 show1-per8:show0-app show1-per64:show0-app; do
    case " $ways " in *" ${pair%%:*} "*) case " $ways " in *" ${pair#*:} "*) judged="$judged $pair" ;; esac ;; esac
done
printf '%-10s' build
for way in $ways; do printf ' %12s' "$way"; done
for pair in $judged; do printf ' %24s' "${pair%%:*}/${pair#*:}"; done
echo
for name in $names; do
    printf '%-10s' "$name"
    for way in $ways; do printf ' %12s' "$(median_of "$name" "$way")"; done
    for pair in $judged; do
        printf ' %24s' "$(ratio "$(median_of "$name" "${pair%%:*}")" "$(median_of "$name" "${pair#*:}")")"
    done
    echo
done
