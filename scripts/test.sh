#!/bin/sh
# Runs every test: the portable core on the host with sanitizers, then the Windows programs and
# their tests under Wine, on a virtual X display. Installs what is missing first (needs root).
set -eu
cd "$(dirname "$0")/.."

stop_wine() {
    for prefix in build/windows/wine/*/; do
        [ -d "$prefix" ] && WINEPREFIX="$PWD/$prefix" wineserver -k 2>/dev/null || true
    done
}
trap stop_wine EXIT

scripts/setup-debian.sh

cmake --preset native
cmake --build --preset native
ctest --preset native

cmake --preset windows
cmake --build --preset windows
xvfb-run -a -s "-screen 0 1280x1024x24" ctest --preset windows
