#!/bin/sh
# Longer fuzz runs than the test command's short ones: builds the fuzz targets and runs each of
# them (or only those named) for SECONDS, all at the same time. What they find is kept in
# build/fuzz-long/ and taken up again by the next run; an input that crashes a target or fails
# its check is left in build/fuzz-long/TARGET/artifacts. Installs what is missing first (needs root).
# Usage: scripts/fuzz.sh [SECONDS [TARGET...]]      (default 3600 seconds, every target)
set -eu
cd "$(dirname "$0")/.."
seconds=${1:-3600}
[ "$#" -gt 0 ] && shift
scripts/setup-debian.sh
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

targets=${*:-"rule_text scan_tokens old_path_list settings"}
pids=""
for name in $targets; do
    sh tests/fuzz/run_fuzz.sh "build/fuzz/tests/fuzz/${name}_fuzz" "tests/fuzz/corpus/$name" \
        "build/fuzz-long/$name" "$seconds" "build/fuzz-long/$name/counts.tsv" "$name" &
    pids="$pids $!"
done
failed=0
for pid in $pids; do
    wait "$pid" || failed=1
done
exit "$failed"
