#!/bin/sh
# Takes docs/progress-dialog.png: mavrelScan.exe's progress dialog in the middle of a real tree
# scan, under Wine on a virtual display, with the code page and the Japanese font our users have.
# Builds what is missing first and installs what is missing (needs root).
set -eu
cd "$(dirname "$0")/.."
root=$PWD

if [ -z "${DISPLAY:-}" ]; then
    scripts/setup-debian.sh >/dev/null
    cmake --preset windows >/dev/null
    cmake --build --preset windows >/dev/null
    # This script again, on a virtual display of its own.
    exec xvfb-run -a -s "-screen 0 800x600x24" "$0" "$@"
fi

run=$root/build/screenshot
prefix=$root/build/windows/wine/screenshot
rm -rf "$run"
mkdir -p "$run/data"
cp build/windows/bin/mavrelScan.exe "$run/"
# A tree with Japanese folder names, walked again and again so that the scan outlasts the shot.
for folder in 写真 書類 音楽; do
    for year in 2021 2022 2023 2024; do
        mkdir -p "$run/library/$folder/$year"
        (cd "$run/library/$folder/$year" && seq -f "memo%04g.txt" 1 400 | xargs touch)
    done
done
rules=""
for _ in $(seq 1 40); do rules="$rules.\\\\library,*.txt\r\n"; done
printf "$rules" > "$run/ScanRule.ini"
left=40 top=40 width=346 height=92
printf '[GENERAL]\r\nProgressShow=2\r\nPriorityStockCount=0\r\nProgressMax=65535\r\nProgressDialogPosX=%d\r\nProgressDialogPosY=%d\r\nProgressDialogWidth=%d\r\nProgressDialogHeight=%d\r\n' \
    $left $top $width $height > "$run/mavrelScan.ini"

trap 'WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true' EXIT
# Wine's visual theme on, as a new prefix has it: the dialog draws its controls classic anyway,
# and the picture shows them so.
"$root/cmake/wine-run.sh" "$prefix" reg add 'HKCU\Software\Microsoft\Windows\CurrentVersion\ThemeManager' \
    /v ThemeActive /d 1 /f >/dev/null 2>&1
WINEPREFIX="$prefix" wineserver -w
cd "$run"
"$root/cmake/wine-run.sh" "$prefix" mavrelScan.exe &
scanner=$!

# The dialog is the one window of that size; the scan starts a second after it appears, and the
# status text then changes with every eighth match.
waited=0
until xwininfo -root -tree 2>/dev/null | grep -q " ${width}x${height}+"; do
    sleep 0.2
    waited=$((waited + 1))
    if [ $waited -gt 300 ]; then
        echo "the progress dialog did not appear" >&2
        exit 1
    fi
done
sleep 1.8
import -window root -crop "${width}x${height}+${left}+${top}" +repage "$root/docs/progress-dialog.png"
kill "$scanner" 2>/dev/null || true
echo "docs/progress-dialog.png"
