#!/bin/sh
# One bounded fuzz run: TARGET over its seeds for SECONDS, with the inputs it finds kept in WORK,
# and its counts written to COUNTS as a line of the reliability table. A crash or a failed check
# fails the run and leaves the input that caused it in WORK/artifacts, to become a regular test.
# Usage: run_fuzz.sh TARGET SEEDS WORK SECONDS COUNTS LABEL [libFuzzer options...]
set -u
target=$1 seeds=$2 work=$3 seconds=$4 counts=$5 label=$6
shift 6
mkdir -p "$work/corpus" "$work/artifacts" "$(dirname "$counts")"
rm -f "$work/artifacts/"*
"$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$work/artifacts/" "$@" "$work/corpus" "$seeds" > "$work/log.txt" 2>&1
status=$?
runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log.txt" | tail -n 1)
if [ -z "$runs" ]; then
    # A run that crashed prints no final statistics; its last status line has the count.
    runs=$(sed -n 's/^#\([0-9][0-9]*\).*/\1/p' "$work/log.txt" | tail -n 1)
fi
lost=0
[ "$status" -eq 0 ] || lost=1
printf 'fuzz\t%s\tinputs\t%s\t-\t-\t-\t%s\n' "$label" "${runs:-0}" "$lost" > "$counts"
if [ "$status" -ne 0 ]; then
    tail -n 60 "$work/log.txt"
    echo "$label: the fuzz target failed; the input is in $work/artifacts" >&2
    exit 1
fi
echo "$label: ${runs:-0} inputs in ${seconds} s, no crash and no failed check"
