#!/bin/sh
# The scan tokens' trace, as a user sees it: Wine's debug channel "debugstr" shows every string
# the scanner sends to OutputDebugStringA.
# Usage: debug_trace_test.sh WINE_RUN PREFIX MAVRELSCAN_EXE WORK_FOLDER
set -eu
wine_run=$1 prefix=$2 exe=$3 work=$4
rm -rf "$work"
mkdir -p "$work/data" "$work/flat"
cp "$exe" "$work/mavrelScan.exe"
: > "$work/flat/f.txt"
printf '*.\\flat\\ , *.txt\r\n' > "$work/ScanRule.ini"
printf '[GENERAL]\r\nProgressShow=0\r\n' > "$work/mavrelScan.ini"
cd "$work"
WINEDEBUG=+debugstr "$wine_run" "$prefix" mavrelScan.exe 2> trace.txt
# Wine writes each string escaped, in the order the program sent them.
grep -o 'OutputDebugStringA "[^"]*"' trace.txt > found.txt || true
printf '%s\n' 'OutputDebugStringA ".\\flat\\\n"' 'OutputDebugStringA "*.txt\n"' > expected.txt
if ! diff -u expected.txt found.txt; then
    echo "the token trace is not what the rules give" >&2
    exit 1
fi
