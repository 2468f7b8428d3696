# Sourced by the benchmarks: a Wine prefix of the benchmark's own, made from the test command's
# template by cmake/wine-run.sh, with its server kept running, so that no timed run pays for
# Wine's own services starting. Sets wine_run; the server is stopped when the script ends.
#
#   . bench/wine_prefix.sh; bench_prefix PREFIX
bench_prefix() {
    prefix=$1
    wine_run="$root/cmake/wine-run.sh $prefix"
    trap 'WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true' EXIT
    $wine_run cmd /c exit 0 >/dev/null 2>&1 || true
    WINEPREFIX="$prefix" wineserver -w
    WINEPREFIX="$prefix" wineserver -p
}
