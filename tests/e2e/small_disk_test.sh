#!/bin/sh
# Runs the end-to-end cases that need a small disk (SmallDisk.*) on a tmpfs of 4 MB, mounted in a
# mount namespace of this test's own: the disk is seen only by the Wine processes started inside
# it (the prefix's wineserver among them, which opens every file) and goes when they end.
# Without the right to make a mount namespace the cases cannot run, and the test is skipped.
# Usage: small_disk_test.sh WINE_RUN PREFIX TEST_EXE MOUNT_FOLDER
set -eu
wine_run=$1 prefix=$2 exe=$3 mount=$4
mkdir -p "$mount"
if ! unshare -m true 2>/dev/null; then
    echo "small_disk_test.sh: no mount namespace can be made here; skipped" >&2
    exit 77
fi
# The prefix's wineserver must start inside the namespace, or it would not see the disk.
WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true
exec unshare -m sh -c '
    mount -t tmpfs -o size=4m mavrel-small-disk "$1" || exit 77
    MAVREL_SMALL_DISK="Z:$(printf %s "$1" | tr / "\\\\")" "$2" "$3" "$4" --gtest_filter="SmallDisk.*"
    status=$?
    WINEPREFIX="$3" wineserver -w 2>/dev/null || true
    exit $status
' sh "$mount" "$wine_run" "$prefix" "$exe"
