# Sourced by the benchmarks: a Wine prefix of the benchmark's own, made from the test command's
# template by cmake/wine-run.sh, with its server kept running, so that no timed run pays for
# Wine's own services starting. Sets wine_run; the server is stopped when the script ends,
# and also when it is ended by a signal (a timeout, Ctrl+C), which skips a plain EXIT trap.
# The server outlives the commands that start it and keeps every descriptor it inherits: the
# script's descriptors above 2 (a lock taken by flock(1) around the benchmark, for one) are
# closed for it, or it would hold them until it is stopped.
#
#   . bench/wine_prefix.sh; bench_prefix PREFIX
bench_prefix() {
    prefix=$1
    wine_run="$root/cmake/wine-run.sh $prefix"
    trap 'WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true' EXIT
    trap 'exit 143' TERM
    trap 'exit 130' INT
    trap 'exit 129' HUP
    $wine_run cmd /c exit 0 >/dev/null 2>&1 3>&- 4>&- 5>&- 6>&- 7>&- 8>&- 9>&- || true
    WINEPREFIX="$prefix" wineserver -w
    WINEPREFIX="$prefix" wineserver -p 3>&- 4>&- 5>&- 6>&- 7>&- 8>&- 9>&-
}
