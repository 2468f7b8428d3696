#!/bin/sh
# mavrelScanCheck.exe's output as a user sees it: on a console (a pseudo-terminal, which Wine
# makes the program's console) a Japanese name shows as itself, written as UTF-16; to a file the
# same line is the code page's bytes, unchanged, with CR LF.
# Usage: check_console_test.sh WINE_RUN PREFIX MAVRELSCANCHECK_EXE WORK_FOLDER
set -eu
wine_run=$1 prefix=$2 exe=$3 work=$4
fail() {
    echo "$1" >&2
    exit 1
}
rm -rf "$work"
mkdir -p "$work/data" "$work/tree"
cp "$exe" "$work/mavrelScanCheck.exe"
# Wine keeps Unix names in UTF-8; the program sees this one in code page 932.
: > "$work/tree/日本.txt"
printf '.\\tree,*.txt\r\n' > "$work/ScanRule.ini"
printf '[GENERAL]\r\nProgressShow=0\r\n' > "$work/mavrelScan.ini"
cd "$work"

"$wine_run" "$prefix" mavrelScanCheck.exe --list > list.bin
expected=$(printf '.\\tree\\日本.txt\r\n' | iconv -f UTF-8 -t CP932 | od -An -tx1)
[ "$(od -An -tx1 < list.bin)" = "$expected" ] || fail "the list to a file is not the code page's bytes: $(od -c list.bin)"

# script gives the program a terminal; Wine's console writes what WriteConsoleW got as UTF-8.
script -qc "'$wine_run' '$prefix' mavrelScanCheck.exe --list" /dev/null > console.txt < /dev/null
grep -q '\.\\tree\\日本\.txt' console.txt || fail "the console did not show the name as it is: $(od -c console.txt | head)"
echo "console ok"
