#!/bin/sh
# Runs every test: the portable core on the host with sanitizers (the fault-injection sweep among
# them), short fuzz runs, then the Windows programs and their tests under Wine, on a virtual X
# display; last it prints the reliability table of this run. Installs what is missing first (needs root).
set -eu
cd "$(dirname "$0")/.."

stop_wine() {
    for prefix in build/windows/wine/*/; do
        [ -d "$prefix" ] && WINEPREFIX="$PWD/$prefix" wineserver -k 2>/dev/null || true
    done
}
trap stop_wine EXIT

scripts/setup-debian.sh

# The reliability table counts only what this run tried.
rm -rf build/native/reliability build/fuzz/reliability build/windows/reliability

cmake --preset native
cmake --build --preset native
ctest --preset native

# Short, bounded fuzz runs; scripts/fuzz.sh runs them longer.
cmake --preset fuzz
cmake --build --preset fuzz
ctest --preset fuzz

cmake --preset windows
cmake --build --preset windows
# The release zip is built here, so that its test only unpacks and runs it.
cmake --build --preset windows --target package
# Wine is installed once into build/wine-template (kept between runs while Wine and
# cmake/wine-run.sh stay the same); every test group's prefix is made afresh from it.
xvfb-run -a -s "-screen 0 1280x1024x24" ctest --preset windows

scripts/reliability-table.sh
bench/run.sh --smoke  # the benchmark once on tiny trees, to prove that it runs; it judges no timing
bench/cache.sh --smoke  # the same for the listing cache's benchmark
