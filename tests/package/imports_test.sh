#!/bin/sh
# The libraries the shipped programs import by name must all be known system libraries, which
# Windows never looks for beside the program: anything else could be planted in the program's
# folder and would run inside it. Libraries outside this set are loaded by full path when needed.
# Usage: imports_test.sh OBJDUMP PROGRAM...
set -eu
objdump=$1
shift
allowed="advapi32.dll kernel32.dll msvcrt.dll shlwapi.dll user32.dll"

status=0
for program in "$@"; do
    imports=$("$objdump" -p "$program" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u)
    # An empty listing would pass every check below: the program imports at least kernel32.
    echo "$imports" | grep -qx kernel32.dll || { echo "$program: no import listing" >&2; status=1; continue; }
    for library in $imports; do
        case " $allowed " in
        *" $library "*) ;;
        *) echo "$(basename "$program") imports $library, which is not a known system library" >&2; status=1 ;;
        esac
    done
done
exit $status
