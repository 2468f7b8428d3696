#!/bin/sh
# When the progress dialog cannot be created, the scan still runs and the path list is written.
# Wine in a prefix that never had an X display cannot create any window, as a session without a
# desktop could not; the run must then scan without a display, not empty the list.
# Usage: progress_without_display_test.sh WINE_RUN PREFIX MAVRELSCAN_EXE WORK_FOLDER
set -eu
wine_run=$1 prefix=$2 exe=$3 work=$4
unset DISPLAY WAYLAND_DISPLAY
rm -rf "$work"
mkdir -p "$work/data" "$work/tree"
cp "$exe" "$work/mavrelScan.exe"
for name in a b c d e f g h i j; do : > "$work/tree/$name.txt"; done
printf '.\\tree,*.txt\r\n' > "$work/ScanRule.ini"
printf '[GENERAL]\r\nProgressShow=2\r\nPriorityStockCount=0\r\nProgressMax=77\r\n' > "$work/mavrelScan.ini"
printf 'C:\\old\\entry\r\n' > "$work/data/path"
cd "$work"
status=0
WINEDEBUG=-all,err+winediag "$wine_run" "$prefix" mavrelScan.exe 2> wine.txt || status=$?
fail() {
    echo "$1" >&2
    exit 1
}
[ "$status" -eq 0 ] || fail "mavrelScan.exe ended with exit code $status"
grep -q 'no driver could be loaded' wine.txt || fail "Wine could create windows here; the test proves nothing"
tr -d '\r' < data/path | sort > found.txt
printf '.\\tree\\%s.txt\n' a b c d e f g h i j > expected.txt
diff -u expected.txt found.txt || fail "the path list does not hold the scan's results"
# The scan did not complete in a dialog, so ProgressMax is not learnt; the geometry is written.
grep -q '^ProgressMax=77' mavrelScan.ini || fail "ProgressMax was changed"
grep -q '^ProgressDialogPosX=400' mavrelScan.ini || fail "the dialog's geometry was not written back"
