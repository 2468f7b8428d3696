#!/bin/sh
# The scanner's benchmark: mavrelScan.exe against a reference walker of our own, cmd's dir and
# GNU find on generated trees, side by side with hyperfine, and the output stage on a million
# and two million paths. Prints a table of medians and ratios and keeps it, with the raw
# hyperfine exports, in build/bench/results/. Installs what is missing first (needs root).
#
#   bench/run.sh           the whole benchmark (about half an hour)
#   bench/run.sh --smoke   everything once on tiny trees, to prove that it works (seconds)
#
# BENCH_RUNS and BENCH_WARMUP override hyperfine's runs and warm-ups for the 200-thousand-entry
# tree. Timings are never judged here; only the scanner's output is checked against the
# reference walker's, because a fast wrong answer is worth nothing.
set -eu
cd "$(dirname "$0")/.."
root=$PWD

smoke=0
[ "${1:-}" = --smoke ] && smoke=1

if [ -z "${DISPLAY:-}" ]; then
    # The progress dialog needs a display; without one, run on a virtual one.
    exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi

scripts/setup-debian.sh >/dev/null
cmake --preset windows >/dev/null
cmake --build --preset windows >/dev/null
cmake -S bench -B build/bench/host -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/bench/host >/dev/null
cmake -S bench -B build/bench/windows -G Ninja -DCMAKE_BUILD_TYPE=Release \
    --toolchain "$root/cmake/mingw-w64-i686.cmake" >/dev/null
cmake --build build/bench/windows >/dev/null

out=$root/build/bench
host=$out/host
bin=$out/windows/bin
scanner=$root/build/windows/bin/mavrelScan.exe
stand_in=$root/build/windows/bin/mavrel.exe
if [ "$smoke" = 1 ]; then
    results=$out/results/smoke
    walk_size=2000 large_size=5000 runs=1 warmup=0 large_runs=1 large_warmup=0 memory_trials=1
    # A press on CANCEL must land while the scan runs, which takes a tree of some size.
    cancel_size=20000 cancel_trials=1
else
    results=$out/results/$(date +%Y%m%d-%H%M%S)
    walk_size=200000 large_size=2000000 runs=${BENCH_RUNS:-5} warmup=${BENCH_WARMUP:-1}
    large_runs=3 large_warmup=1 memory_trials=3 cancel_size=$walk_size cancel_trials=9
fi
rm -rf "$results"
mkdir -p "$results" "$out/trees" "$out/runs"

# The progress dialog and the title-bar display exist once the user interface is built in.
ui=0
ls scanner/ui/*.cpp >/dev/null 2>&1 && ui=1

prefix=$out/wine-$([ "$smoke" = 1 ] && echo smoke || echo full)
wine_run="$root/cmake/wine-run.sh $prefix"
stop_wine() { WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true; }
trap stop_wine EXIT
# A persistent server keeps Wine's own services up between runs, so that no run pays for them.
$wine_run "$bin/bench_helper.exe" >/dev/null 2>&1 || true
# The virtual display has no window manager, and Wine waits two seconds for one whenever a
# managed window is hidden (the dialog at its end, the main application at the hand-off). A
# desktop's window manager answers at once; left unmanaged, the windows need no answer at all.
$wine_run reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
WINEPREFIX="$prefix" wineserver -w
WINEPREFIX="$prefix" wineserver -p

# Wine's drive Z: is the host's root.
winpath() { printf 'Z:%s' "$1" | tr '/' '\\'; }

tree_for() {
    tree=$out/trees/s1-n$1
    "$host/generate_tree" 1 "$1" "$tree"
    echo "$tree"
}

crlf() { sed 's/$/\r/'; }

# A folder with the scanner, its settings (one key=value per argument) and ScanRule.ini from
# standard input.
make_run() {
    dir=$out/runs/$1
    shift
    rm -rf "$dir"
    mkdir -p "$dir/data"
    cp "$scanner" "$stand_in" "$dir/"
    cat > "$dir/ScanRule.ini"
    { echo "[GENERAL]"; for setting in "$@"; do echo "$setting"; done; } | crlf > "$dir/mavrelScan.ini"
    echo "$dir"
}

# The median of a command's runs, in seconds, from a hyperfine CSV export.
median() { awk -F, -v name="$2" '$1 == name { printf "%.3f\n", $4 }' "$1"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
minus() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a - b }'; }
# Each ratio is held against the limit that bench/README.md gives the reason for ("Where the
# limits come from"); the verdict only reports, it fails nothing.
verdict() { awk -v r="$1" -v limit="$2" 'BEGIN { print (r <= limit ? "met" : "missed") }'; }

summary=$results/summary.md
row() { echo "| $1 | $2 | $3 | $4 | $5 |" >> "$summary"; }
{
    echo "Date $(date -u +%Y-%m-%d), $(nproc) cores, $(uname -m), $(wine --version), hyperfine $(hyperfine --version | cut -d' ' -f2)."
    echo "Trees: seed 1, $walk_size and $large_size entries. Scanner figures have the run's fixed waits subtracted"
    echo "(hand-off 1000 ms, or 2000 ms with the main application running; the dialog's timer 1000 ms)."
    [ "$smoke" = 1 ] && echo "A smoke run: it proves that every measurement runs; its figures mean nothing."
    echo
    echo "| measurement | measured (medians) | ratio | limit | |"
    echo "|---|---|---|---|---|"
} > "$summary"

# --- The walk: 200 thousand entries, pattern "*" -----------------------------------------------
tree=$(tree_for "$walk_size")
wtree=$(winpath "$tree")
reference_out=$results/reference.txt
run0=$(printf '%s,*\n' "$wtree" | crlf | make_run walk-show0 ProgressShow=0)
run0app=$(printf '%s,*\n' "$wtree" | crlf | make_run walk-show0-app ProgressShow=0 "mavrelCommandLine=.\\mavrel.exe /log:NUL")
run2=$(printf '%s,*\n' "$wtree" | crlf | make_run walk-show2 ProgressShow=2)
run1=$(printf '%s,*\n' "$wtree" | crlf | make_run walk-show1-per64 ProgressShow=1 ProgressUpdatePer=64 "mavrelCommandLine=.\\mavrel.exe /log:NUL")
run1d=$(printf '%s,*\n' "$wtree" | crlf | make_run walk-show1-per8 ProgressShow=1 "mavrelCommandLine=.\\mavrel.exe /log:NUL")

app_up() { echo "cd '$1' && $wine_run '$bin/bench_helper.exe' up '.\\mavrel.exe /log:NUL' 30000"; }
app_down="$wine_run '$bin/bench_helper.exe' down 30000"

set -- \
    -n reference "$wine_run '$bin/reference_walker.exe' '$wtree' '*' '$(winpath "$reference_out")'" -p "$app_down" \
    -n scanner-show0 "$wine_run '$run0/mavrelScan.exe'" -p "$app_down" \
    -n cmd-dir "$wine_run cmd /c 'dir /s /b $wtree > $(winpath "$results/dir.txt")'" -p "$app_down" \
    -n find "find '$tree' > '$results/find.txt'" -p "$app_down"
if [ "$ui" = 1 ]; then
    set -- "$@" \
        -n scanner-show2 "$wine_run '$run2/mavrelScan.exe'" -p "$app_down" \
        -n scanner-show0-app "$wine_run '$run0app/mavrelScan.exe'" -p "$(app_up "$run0app")" \
        -n scanner-show1-per64 "$wine_run '$run1/mavrelScan.exe'" -p "$(app_up "$run1")" \
        -n scanner-show1-per8 "$wine_run '$run1d/mavrelScan.exe'" -p "$(app_up "$run1d")"
fi
hyperfine --style basic --warmup "$warmup" --runs "$runs" --export-csv "$results/walk.csv" \
    --export-json "$results/walk.json" "$@"
$wine_run "$bin/bench_helper.exe" down 30000

# The scanner must have written exactly what the reference walker wrote.
for run in "$run0" $([ "$ui" = 1 ] && echo "$run2 $run1 $run1d"); do
    cmp "$reference_out" "$run/data/path"
done

csv=$results/walk.csv
t_ref=$(median "$csv" reference)
t_show0=$(minus "$(median "$csv" scanner-show0)" 1.0)
t_dir=$(median "$csv" cmd-dir)
t_find=$(median "$csv" find)
r=$(ratio "$t_show0" "$t_ref")
row "$walk_size entries, \"*\", ProgressShow 0, vs reference walker" "scanner $t_show0 s, reference $t_ref s" "$r" "1.15" "$(verdict "$r" 1.15)"
if [ "$ui" = 1 ]; then
    t_show2=$(minus "$(median "$csv" scanner-show2)" 2.0)
    r=$(ratio "$t_show2" "$t_show0")
    row "the same, ProgressShow 2 (dialog, Xvfb), against ProgressShow 0" "scanner $t_show2 s" "$r" "1.10" "$(verdict "$r" 1.10)"
    cancel_tree=$(winpath "$(tree_for "$cancel_size")")
    cancel_run=$(printf '%s,*\n' "$cancel_tree" | crlf | make_run walk-cancel ProgressShow=2)
    $wine_run "$bin/bench_helper.exe" cancel "$(winpath "$cancel_run/mavrelScan.exe")" "$cancel_trials" 300 \
        > "$results/cancel.txt"
    cancel_max=$(awk '$1 == "max" { print $2 }' "$results/cancel.txt")
    cancel_median=$(awk '$1 == "median" { print $2 }' "$results/cancel.txt")
    row "CANCEL during that scan ends the process ($cancel_trials presses)" "median $cancel_median ms, max $cancel_max ms" "-" "100 ms" \
        "$(awk -v m="$cancel_max" 'BEGIN { print (m <= 100 ? "met" : "missed") }')"
    t_show0app=$(minus "$(median "$csv" scanner-show0-app)" 2.0)
    t_show1=$(minus "$(median "$csv" scanner-show1-per64)" 2.0)
    t_show1d=$(minus "$(median "$csv" scanner-show1-per8)" 2.0)
    $wine_run "$bin/bench_helper.exe" up "$(winpath "$stand_in") /log:NUL" 30000
    $wine_run "$bin/bench_helper.exe" calls 2000 > "$results/calls.txt"
    $wine_run "$bin/bench_helper.exe" down 30000
    per_title=$(awk '$1 == "SetWindowTextA" { print $2 }' "$results/calls.txt")
    for per in 64 8; do
        t=$t_show1
        [ "$per" = 8 ] && t=$t_show1d
        r=$(ratio "$t" "$t_show0app")
        row "the same, ProgressShow 1 (title bar, stand-in running), ProgressUpdatePer $per, against ProgressShow 0 with the stand-in" \
            "scanner $t s, ProgressShow 0 with the stand-in $t_show0app s (one title costs $per_title us)" "$r" "1.10" "$(verdict "$r" 1.10)"
    done
else
    row "ProgressShow 2 (dialog) and 1 (title bar)" "not yet measurable: the progress display is not built in" "-" "1.10" "-"
fi
r=$(ratio "$t_show0" "$t_dir")
row "faster than cmd /c dir /s /b under Wine" "scanner $t_show0 s, dir $t_dir s" "$r" "below 1" "$(awk -v r="$r" 'BEGIN { print (r < 1 ? "met" : "missed") }')"
row "GNU find natively, for comparison" "find $t_find s" "$(ratio "$t_show0" "$t_find")" "-" "-"

# --- Two million entries: time and peak memory --------------------------------------------------
tree=$(tree_for "$large_size")
wtree=$(winpath "$tree")
large_out=$results/reference-large.txt
runl=$(printf '%s,*\n' "$wtree" | crlf | make_run large-show0 ProgressShow=0)
hyperfine --style basic --warmup "$large_warmup" --runs "$large_runs" --export-csv "$results/large.csv" \
    -n reference "$wine_run '$bin/reference_walker.exe' '$wtree' '*' '$(winpath "$large_out")'" \
    -n scanner-show0 "$wine_run '$runl/mavrelScan.exe'"
cmp "$large_out" "$runl/data/path"
t_ref=$(median "$results/large.csv" reference)
t_large=$(minus "$(median "$results/large.csv" scanner-show0)" 1.0)
row "$large_size entries, ProgressShow 0, vs reference walker (time)" "scanner $t_large s, reference $t_ref s" "$(ratio "$t_large" "$t_ref")" "-" "-"

# Peak memory: each trial runs the reference, the scanner without an old path list and the
# scanner again over the list that the previous run left, the usual case.
for trial in $(seq "$memory_trials"); do
    "$host/peak_memory" "$results/memory-reference.txt" \
        $wine_run "$bin/reference_walker.exe" "$wtree" '*' "$(winpath "$large_out")"
    rm -f "$runl/data/path"
    "$host/peak_memory" "$results/memory-first.txt" $wine_run "$runl/mavrelScan.exe"
    "$host/peak_memory" "$results/memory-again.txt" $wine_run "$runl/mavrelScan.exe"
done
cmp "$large_out" "$runl/data/path"
middle() { sort -n "$1" | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
m_ref=$(middle "$results/memory-reference.txt")
m_first=$(middle "$results/memory-first.txt")
m_again=$(middle "$results/memory-again.txt")
r=$(ratio "$m_again" "$m_ref")
row "peak memory, $large_size entries, old path list present (VmHWM)" "scanner $m_again KiB, reference $m_ref KiB" "$r" "1.5" "$(verdict "$r" 1.5)"
r=$(ratio "$m_first" "$m_ref")
row "the same, no old path list" "scanner $m_first KiB" "$r" "1.5" "$(verdict "$r" 1.5)"
row "$large_size-entry scan completes in the 32-bit process" "exit code 0, output equal to the reference's" "-" "-" "met"

# --- Merge and output on a million and two million paths -----------------------------------------
# The paths are those of the large tree. Literal rules bring them into the output list; a twin
# run whose path list folder does not exist does all the same but the merge and the output
# (it ends with exit code 2), so the difference is the output stage alone.
half=$((large_size / 2))
sed 's/^/+/' "$large_out" | head -n "$half" > "$results/literal-half.ini"
sed 's/^/+/' "$large_out" > "$results/literal-all.ini"
out_h=$(make_run out-half-9973 ProgressShow=0 HashSize=9973 < "$results/literal-half.ini")
out_hb=$(make_run out-half-1000003 ProgressShow=0 HashSize=1000003 < "$results/literal-half.ini")
out_h0=$(make_run out-half-base ProgressShow=0 "PathFilePath=.\\missing\\path" < "$results/literal-half.ini")
out_a=$(make_run out-all-9973 ProgressShow=0 HashSize=9973 < "$results/literal-all.ini")
out_a0=$(make_run out-all-base ProgressShow=0 "PathFilePath=.\\missing\\path" < "$results/literal-all.ini")
# Rule text on the command line keeps the whole old list in front: the merge then handles every
# old line, and the list written is the old one again, so every run sees the same input.
merge_h=$(echo | make_run merge-half ProgressShow=0)
merge_a=$(echo | make_run merge-all ProgressShow=0)
merge_0=$(echo | make_run merge-base ProgressShow=0)
head -n "$half" "$large_out" > "$merge_h/data/path"
cp "$large_out" "$merge_a/data/path"
hyperfine --style basic --warmup "$large_warmup" --runs "$large_runs" --export-csv "$results/output.csv" \
    -n out-half-9973 "$wine_run '$out_h/mavrelScan.exe'" -p "rm -f '$out_h/data/path'" \
    -n out-half-1000003 "$wine_run '$out_hb/mavrelScan.exe'" -p "rm -f '$out_hb/data/path'" \
    -n out-half-base "$wine_run '$out_h0/mavrelScan.exe'; test \$? = 2" -p true \
    -n out-all-9973 "$wine_run '$out_a/mavrelScan.exe'" -p "rm -f '$out_a/data/path'" \
    -n out-all-base "$wine_run '$out_a0/mavrelScan.exe'; test \$? = 2" -p true \
    -n merge-half "$wine_run '$merge_h/mavrelScan.exe' ';'" -p true \
    -n merge-all "$wine_run '$merge_a/mavrelScan.exe' ';'" -p true \
    -n merge-base "$wine_run '$merge_0/mavrelScan.exe' ';'" -p true
head -n "$half" "$large_out" | cmp - "$out_h/data/path"
cmp "$out_h/data/path" "$out_hb/data/path"
cmp "$large_out" "$out_a/data/path"
cmp "$large_out" "$merge_a/data/path"
csv=$results/output.csv
s_h=$(minus "$(median "$csv" out-half-9973)" "$(median "$csv" out-half-base)")
s_hb=$(minus "$(median "$csv" out-half-1000003)" "$(median "$csv" out-half-base)")
s_a=$(minus "$(median "$csv" out-all-9973)" "$(median "$csv" out-all-base)")
m_h=$(minus "$(median "$csv" merge-half)" "$(median "$csv" merge-base)")
m_a=$(minus "$(median "$csv" merge-all)" "$(median "$csv" merge-base)")
r=$(ratio "$s_h" "$s_hb")
row "output stage, $half paths, HashSize 9973 vs 1000003" "$s_h s vs $s_hb s" "$r" "1.2" "$(verdict "$r" 1.2)"
r=$(ratio "$s_a" "$s_h")
row "output stage, $large_size vs $half paths (HashSize 9973)" "$s_a s vs $s_h s" "$r" "2.2" "$(verdict "$r" 2.2)"
r=$(ratio "$m_a" "$m_h")
row "merge and output of the whole old list, $large_size vs $half paths" "$m_a s vs $m_h s" "$r" "2.2" "$(verdict "$r" 2.2)"

echo
cat "$summary"
echo
echo "Kept in $results."
