#!/bin/sh
# The release zip as a user gets it: unpacked into a fresh folder that stands for the main
# application's folder, and the scanner run from there under Wine with the sample rules. The zip
# is built before the tests run (scripts/test.sh does it: cmake --build --preset windows --target
# package); a test never builds the tree.
# Usage: package_test.sh WINE_RUN PREFIX BUILD_DIR WORK_FOLDER
set -eu
wine_run=$1 prefix=$2 build=$3 work=$4

fail() { echo "$*" >&2; exit 1; }

zip=$(ls "$build"/package/mavrel-tools-*-win32.zip 2>/dev/null) ||
    fail "no release zip in $build/package: build it with 'cmake --build --preset windows --target package'"
# A zip older than the programs would test what is no longer built.
for program in "$build"/bin/mavrelScan.exe "$build"/bin/mavrelScanCheck.exe "$build"/bin/kestrun.exe; do
    [ "$zip" -nt "$program" ] || fail "$zip is older than $program: build the package target again"
done

listing=$(unzip -Z1 "$zip" | sort | tr '\n' ' ')
expected="README.md README.txt ScanRule.ini docs/ docs/progress-dialog.png kestrun.exe mavrelScan.exe mavrelScan.ini mavrelScanCheck.exe "
[ "$listing" = "$expected" ] || fail "the zip holds: $listing; expected: $expected"

rm -rf "$work"
mkdir -p "$work"
unzip -q "$zip" -d "$work"
cd "$work"
# The sample files are plain ASCII with CR LF line ends, so that any editor shows them.
for sample in ScanRule.ini mavrelScan.ini README.txt; do
    LC_ALL=C grep -q -P '[^\x00-\x7F]' "$sample" && fail "$sample is not ASCII"
    [ "$(grep -c "$(printf '\r')\$" "$sample")" = "$(wc -l < "$sample")" ] || fail "$sample has a line without CR LF"
done

# The main application's folder has its data folder; the path list goes there.
mkdir data
# The checker reports on the sample rules first and leaves the folder as it was.
before=$(ls -R)
set +e
"$wine_run" "$prefix" mavrelScanCheck.exe > ../check-report.txt
code=$?
set -e
[ "$code" -le 1 ] || fail "mavrelScanCheck.exe ended with $code"
grep -q '^ScanRule.ini:[0-9]*  literal  +C:\\Windows\\notepad.exe' ../check-report.txt ||
    fail "the report does not name the sample's literal entry: $(cat ../check-report.txt)"
[ "$(ls -R)" = "$before" ] || fail "mavrelScanCheck.exe changed the folder"
set +e
"$wine_run" "$prefix" mavrelScan.exe
code=$?
set -e
[ "$code" = 0 ] || fail "mavrelScan.exe ended with $code"
[ -f data/path ] || fail "no path list was written"
first=$(head -n 1 data/path | tr -d '\r')
[ "$first" = 'C:\Windows\notepad.exe' ] || fail "the path list starts with '$first'"
grep -q -i '^C:\\Windows\\[^\\]*\.exe' data/path || fail "the flat scan of C:\\Windows found no program"
grep -q -i '\.tmp' data/path && fail "an excluded .tmp entry was written"
grep -q '^ProgressMax=' mavrelScan.ini || fail "the settings were not written back"
echo "package ok: $(wc -l < data/path) paths"
