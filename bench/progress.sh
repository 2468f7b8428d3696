#!/bin/sh
# What the progress displays cost the walk: one or more builds of mavrelScan.exe scan a tree of
# 200 thousand entries with rule "TREE,*" (every entry matches and ticks) in several ways, in
# turns, round after round, so that the shared machine's changing load falls on every build and
# every way alike:
#
#   show0        ProgressShow 0, no main application
#   show2        ProgressShow 2, the dialog, on the virtual display
#   show0-app    ProgressShow 0 with the stand-in main application running
#   show1-per8   ProgressShow 1, the title bar, stand-in running, ProgressUpdatePer 8 (the default)
#   show1-per64  the same with ProgressUpdatePer 64
#
# Each way runs in two Wine prefixes, one with Wine's visual theme on (as a new prefix has it)
# and one with it off, both made here and set explicitly, so that no figure depends on how a
# prefix happens to be made; and on two trees, the benchmark's (about one entry in 16 a folder)
# and one of about 5 entries a folder, where the walk spends more of its time per folder.
#
# Prints, for each build, theme and tree, the median wall time per way with the pauses that the
# run sequence always makes subtracted (the hand-off's 1000 ms, or 2000 ms with the main
# application running; the dialog's 1000 ms timer), and the ratios the displays are judged by:
# the dialog against show0, the title bar against show0-app. Then how soon CANCEL ends a
# scanning dialog, for each build and theme. Every run's path list of a tree must equal every
# other's.
#
#   bench/progress.sh ROUNDS NAME=EXE [NAME=EXE...]
#
# TREE_DIR (build/bench/trees) is where the trees are made: on a tmpfs (/dev/shm) the walk reads no
# disk, whose cache other work on a shared machine empties at random, and the runs spread far less.
# TREE_SIZE (200000) changes the trees' size, DENSITIES ("16 5") their entries a folder, THEMES
# ("on off") the prefixes, WAYS ("show0 show2 show0-app show1-per8") the ways, CANCEL_TRIALS (5;
# 0 for none) the presses. Needs the windows preset built (the stand-in comes from it) and the
# tools of scripts/setup-debian.sh.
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
densities=${DENSITIES:-16 5}
themes=${THEMES:-on off}
ways=${WAYS:-show0 show2 show0-app show1-per8}
cancel_trials=${CANCEL_TRIALS:-5}

cmake -S bench -B build/bench/host -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/bench/host >/dev/null
cmake -S bench -B build/bench/windows -G Ninja -DCMAKE_BUILD_TYPE=Release \
    --toolchain "$root/cmake/mingw-w64-i686.cmake" >/dev/null
cmake --build build/bench/windows >/dev/null
helper=$root/build/bench/windows/bin/bench_helper.exe
stand_in=$root/build/windows/bin/mavrel.exe
[ -f "$stand_in" ] || { echo "build the windows preset first: $stand_in is missing" >&2; exit 1; }

out=$root/build/bench/progress
prefix_of() { echo "$root/build/bench/wine-progress-theme-$1"; }
wine_in() { theme=$1; shift; "$root/cmake/wine-run.sh" "$(prefix_of "$theme")" "$@"; }
stop_all() { for theme in $themes; do WINEPREFIX="$(prefix_of "$theme")" wineserver -k 2>/dev/null || true; done; }
trap stop_all EXIT
rm -rf "$out"
trees=${TREE_DIR:-$root/build/bench/trees}
mkdir -p "$out" "$trees"

theme_key='HKCU\Software\Microsoft\Windows\CurrentVersion\ThemeManager'
for theme in $themes; do
    case $theme in on) active=1 ;; off) active=0 ;; *) echo "THEMES: on or off, not $theme" >&2; exit 2 ;; esac
    wine_in "$theme" "$helper" >/dev/null 2>&1 || true
    # No window manager on the virtual display: unmanaged windows need no answer from one (see
    # bench/README.md).
    wine_in "$theme" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
    # Wine reads whether its theme is on from this value (a text, "1" or "0") when a program
    # loads uxtheme; a new prefix has "1".
    wine_in "$theme" reg add "$theme_key" /v ThemeActive /d "$active" /f >/dev/null 2>&1
    WINEPREFIX="$(prefix_of "$theme")" wineserver -w
    grep -q "^\"ThemeActive\"=\"$active\"" "$(prefix_of "$theme")/user.reg" ||
        { echo "the prefix of theme $theme did not take ThemeActive=$active" >&2; exit 1; }
    WINEPREFIX="$(prefix_of "$theme")" wineserver -p
done

tree_of() { echo "$trees/s1-n$size$([ "$1" = 16 ] || echo "-f$1")"; }
for density in $densities; do
    "$root/build/bench/host/generate_tree" 1 "$size" "$(tree_of "$density")" "$density"
done

settings_of() {
    case $1 in
    show0) echo "ProgressShow=0" ;;
    show2) echo "ProgressShow=2" ;;
    show0-app) echo "ProgressShow=0" ;;
    show1-per8) echo "ProgressShow=1" ;;
    show1-per64) echo "ProgressShow=1 ProgressUpdatePer=64" ;;
    *) echo "unknown way $1" >&2; exit 2 ;;
    esac
}
with_app() { case $1 in show0) return 1 ;; show2) return 1 ;; *) return 0 ;; esac; }
pause_of() { case $1 in show0) echo 1.0 ;; *) echo 2.0 ;; esac; }

names=""
for build in "$@"; do
    names="$names ${build%%=*}"
done
for density in $densities; do
    wtree=$(printf 'Z:%s' "$(tree_of "$density")" | tr '/' '\\')
    for build in "$@"; do
        name=${build%%=*}
        for way in $ways; do
            for theme in $themes; do
                dir=$out/$name-$way-$theme-f$density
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
    done
done

for round in $(seq 0 "$rounds"); do
    for density in $densities; do
        for theme in $themes; do
            for way in $ways; do
                for name in $names; do
                    run=$name-$way-$theme-f$density
                    if with_app "$way"; then
                        (cd "$out/$run" && wine_in "$theme" "$helper" up '.\mavrel.exe /log:NUL' 30000)
                    else
                        wine_in "$theme" "$helper" down 30000
                    fi
                    # Round 0 warms the caches and is not counted; the ProgressMax it learns
                    # sizes every later dialog's bar to the scan, as a user's second run has it.
                    /usr/bin/time -f "%e %U %S" -o "$out/run.time" "$root/cmake/wine-run.sh" \
                        "$(prefix_of "$theme")" "$out/$run/mavrelScan.exe"
                    [ "$round" = 0 ] || cat "$out/run.time" >> "$out/$run.times"
                done
            done
            wine_in "$theme" "$helper" down 30000
        done
    done
done

for density in $densities; do
    first=""
    for name in $names; do
        for way in $ways; do
            for theme in $themes; do
                list=$out/$name-$way-$theme-f$density/data/path
                [ -n "$first" ] || first=$list
                cmp "$first" "$list"
            done
        done
    done
done

middle() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
# The median of a column (1 wall, 2 user CPU) of one run's times, pauses subtracted from the wall.
median_of() {
    awk -v c="${3:-1}" '{ print $c }' "$out/$1.times" | middle |
        awk -v p="$([ "${3:-1}" = 1 ] && pause_of "$2" || echo 0)" '{ printf "%.3f", $1 - p }'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }

echo "Trees of $size entries, $rounds rounds after one warm-up; median wall seconds, the run's fixed pauses subtracted."
# The ratios whose ways ran: the dialog against show0, the title bar against show0-app.
judged=""
for pair in show2:show0 show1-per8:show0-app show1-per64:show0-app; do
    case " $ways " in *" ${pair%%:*} "*) case " $ways " in *" ${pair#*:} "*) judged="$judged $pair" ;; esac ;; esac
done
printf '%-10s %-5s %-8s' build theme folders
for way in $ways; do printf ' %11s' "$way"; done
for pair in $judged; do printf ' %22s' "${pair%%:*}/${pair#*:}"; done
case " $ways " in *" show2 "*) printf ' %16s' "show2 user CPU" ;; esac
echo
for density in $densities; do
    for theme in $themes; do
        for name in $names; do
            printf '%-10s %-5s %-8s' "$name" "$theme" "1 in $density"
            for way in $ways; do printf ' %11s' "$(median_of "$name-$way-$theme-f$density" "$way")"; done
            for pair in $judged; do
                printf ' %22s' "$(ratio "$(median_of "$name-${pair%%:*}-$theme-f$density" "${pair%%:*}")" \
                    "$(median_of "$name-${pair#*:}-$theme-f$density" "${pair#*:}")")"
            done
            case " $ways " in *" show2 "*) printf ' %16s' "$(median_of "$name-show2-$theme-f$density" show2 2)" ;; esac
            echo
        done
    done
done

# CANCEL: the press lands 300 ms into a dialog scan of the first tree; milliseconds until the
# process has ended.
if [ "$cancel_trials" -gt 0 ]; then
    density=${densities%% *}
    echo
    printf '%-10s %-5s %12s %12s\n' build theme "CANCEL median" "max (ms)"
    for theme in $themes; do
        for name in $names; do
            run=$out/$name-show2-$theme-f$density
            [ -d "$run" ] || continue
            wine_in "$theme" "$helper" cancel "$(printf 'Z:%s' "$run/mavrelScan.exe" | tr '/' '\\')" \
                "$cancel_trials" 300 > "$out/cancel.txt"
            printf '%-10s %-5s %12s %12s\n' "$name" "$theme" "$(awk '$1 == "median" { print $2 }' "$out/cancel.txt")" \
                "$(awk '$1 == "max" { print $2 }' "$out/cancel.txt")"
        done
    done
fi
