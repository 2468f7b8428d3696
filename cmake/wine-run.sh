#!/bin/sh
# Runs a Windows program under Wine in the given prefix, with the environment our users have:
# ANSI code page 932, no Mono or Gecko prompts, quiet unless WINEDEBUG says otherwise.
# Usage: wine-run.sh PREFIX PROGRAM [ARGUMENTS...]
# MAVREL_DLL_OVERRIDES adds library load orders of a test's own in front ("comctl32=n,b"). Wine
# takes the load order from the environment its first program was started with, so a program
# cannot change it for the programs it starts.
# The prefix is created on first use; a lock keeps parallel tests from creating it twice.
set -e
prefix=$1
shift
export WINEPREFIX="$prefix"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${MAVREL_DLL_OVERRIDES:+$MAVREL_DLL_OVERRIDES;}mscoree=;mshtml="
export LC_ALL=ja_JP.UTF-8
if [ ! -f "$prefix/.ready" ]; then
    mkdir -p "$(dirname "$prefix")"
    (
        flock 9
        # A prefix whose first start died half-way can start no program again ("could not load
        # kernel32.dll"), so an unfinished one is made anew, and a failed making is tried once more.
        tries=0
        while [ ! -f "$prefix/.ready" ]; do
            rm -rf "$prefix"
            if wineboot -i >/dev/null 2>&1 && wineserver -w; then
                touch "$prefix/.ready"
            else
                WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true
                tries=$((tries + 1))
                if [ "$tries" -ge 2 ]; then
                    echo "wine-run.sh: could not make the Wine prefix $prefix" >&2
                    exit 1
                fi
            fi
        done
    ) 9>"$prefix.lock"
fi
exec wine "$@"
