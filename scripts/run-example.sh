#!/bin/sh
# The main job on the bundled example: builds mavrelScan.exe, copies it with the example's rules,
# settings, tree and old path list into a fresh folder, starts the stand-in main application
# there, prints what mavrelScanCheck.exe says the rules will do, runs the scan under Wine (the
# progress dialog on a virtual display when there is no display) and prints the path list it
# wrote. Installs what is missing first (needs root).
set -eu
cd "$(dirname "$0")/.."
root=$PWD

scripts/setup-debian.sh >/dev/null
cmake --preset windows >/dev/null
cmake --build --preset windows >/dev/null

run=$root/build/example
rm -rf "$run"
mkdir -p "$run"
cp -R examples/basic/. "$run/"
cp build/windows/bin/mavrelScan.exe build/windows/bin/mavrelScanCheck.exe "$run/"

prefix=$root/build/windows/wine/example
wine_run() { "$root/cmake/wine-run.sh" "$prefix" "$@"; }
trap 'WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true' EXIT

if [ -z "${DISPLAY:-}" ]; then
    # No display here: run this script again on a virtual one.
    exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi

cd "$run"
if [ -f "$root/build/windows/bin/mavrel.exe" ]; then
    cp "$root/build/windows/bin/mavrel.exe" "$run/"
    wine_run mavrel.exe /close:500 &
    # The scanner asks the main application to close only when its window is there.
    tries=0
    until grep -q '^ready' mavrel.log 2>/dev/null || [ $tries -ge 300 ]; do
        sleep 0.1
        tries=$((tries + 1))
    done
fi

echo "Rules (ScanRule.ini):"
sed 's/\r$//; s/^/    /' ScanRule.ini
echo "Old path list (data\\path):"
sed 's/\r$//; s/^/    /' data/path
echo "The check of the rules (mavrelScanCheck.exe):"
set +e
wine_run mavrelScanCheck.exe | sed 's/\r$//; s/^/    /'
echo "Why two paths are or are not listed (mavrelScanCheck.exe --why):"
wine_run mavrelScanCheck.exe --why '.\library\tools\readme.txt' '.\library\gone.txt' | sed 's/\r$//; s/^/    /'
wine_run mavrelScan.exe
code=$?
set -e
echo "mavrelScan.exe ended with exit code $code."
echo "New path list (data\\path):"
sed 's/\r$//; s/^/    /' data/path
if [ -f mavrel.log ]; then
    echo "The stand-in main application's log:"
    sed 's/\r$//; s/^/    /' mavrel.log
fi
exit "$code"
