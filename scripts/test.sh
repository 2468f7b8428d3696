#!/bin/sh
# Runs every test: the portable core on the host with sanitizers (the fault-injection sweep among
# them), short fuzz runs, then the Windows programs and their tests under Wine, on a virtual X
# display; last it prints the reliability table of this run. Installs what is missing first (needs root).
set -eu
cd "$(dirname "$0")/.."

bench_log=build/bench-smoke.log
bench=""
stop_wine() {
    [ -z "$bench" ] || kill -- "-$bench" 2>/dev/null || true
    for prefix in build/windows/wine/*/ build/bench/wine-*/; do
        [ -d "$prefix" ] && WINEPREFIX="$PWD/$prefix" wineserver -k 2>/dev/null || true
    done
}
trap stop_wine EXIT

scripts/setup-debian.sh

# The modules depend on each other without a circle.
scripts/module-cycles.sh

# The reliability table counts only what this run tried.
rm -rf build/native/reliability build/fuzz/reliability build/windows/reliability

cmake --preset windows
cmake --build --preset windows
# The release zip is built here, so that its test only unpacks and runs it.
cmake --build --preset windows --target package

# One run of each benchmark on tiny trees, to prove that they run; they judge no timing. They
# spend their time waiting on the scanner's fixed seconds, so they run beside the host's build
# and unit tests, which compute; not beside the fuzz runs, which are held to a time, nor beside
# the Windows tests, which sample live windows.
# In a session of their own, so that an interrupted run stops them with everything they started.
mkdir -p build
setsid -w sh -c 'bench/run.sh --smoke && bench/cache.sh --smoke' > "$bench_log" 2>&1 &
bench=$!

cmake --preset native
cmake --build --preset native
ctest --preset native

bench_status=0
wait "$bench" || bench_status=$?
bench=""
cat "$bench_log"
if [ "$bench_status" -ne 0 ]; then
    echo "scripts/test.sh: a benchmark's smoke run failed (exit code $bench_status)" >&2
    exit 1
fi

# Short, bounded fuzz runs; scripts/fuzz.sh runs them longer.
cmake --preset fuzz
cmake --build --preset fuzz
ctest --preset fuzz

# Wine is installed once into build/wine-template (kept between runs while Wine and
# cmake/wine-run.sh stay the same); every test group's prefix is made afresh from it.
xvfb-run -a -s "-screen 0 1280x1024x24" ctest --preset windows

scripts/reliability-table.sh
