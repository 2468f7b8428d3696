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
        if [ ! -f "$prefix/.ready" ]; then
            wineboot -i >/dev/null 2>&1
            wineserver -w
            touch "$prefix/.ready"
        fi
    ) 9>"$prefix.lock"
fi
exec wine "$@"
