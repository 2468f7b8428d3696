#!/bin/sh
# Runs a Windows program under Wine in the given prefix, with the environment our users have:
# ANSI code page 932, no Mono or Gecko prompts, quiet unless WINEDEBUG says otherwise.
# Usage: wine-run.sh PREFIX PROGRAM [ARGUMENTS...]
#        wine-run.sh --fresh PREFIX    (makes PREFIX anew from the template and runs nothing)
#        wine-run.sh --template        (makes the template if it is not whole and current)
#        wine-run.sh --stop PREFIX     (stops PREFIX's wineserver and checks the template)
# MAVREL_DLL_OVERRIDES adds library load orders of a test's own in front ("comctl32=n,b"). Wine
# takes the load order from the environment its first program was started with, so a program
# cannot change it for the programs it starts.
#
# Making a prefix with wineboot costs about 590 MB and many CPU seconds, so it is done once per
# clone, into the template build/wine-template, and every prefix is made from that template: the
# programs, libraries and resources Wine installs are hard links to the template's files, and
# everything else (the registry, the .ini and .inf files, dosdevices, the update stamp) is a copy
# of its own. Wine never writes those shared files in place: the registry is saved by writing a
# new file and renaming it over the old one, and a test that moves a system program (cmd.exe)
# renames only its own prefix's name for it. A prefix made this way takes about 2 MB and a fraction
# of a second. The template is made again when the installed Wine or this script has changed.
#
# A folder at a prefix's or the template's own path is always whole: each is made beside it, under
# a lock, and renamed into place only when complete, so an interrupted making leaves nothing that a
# later run would trust. Each records the Wine and the script it was made by in .ready; the template
# also records its shared files in .shared, and a template whose shared files changed is not used.
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
template=$root/build/wine-template

export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${MAVREL_DLL_OVERRIDES:+$MAVREL_DLL_OVERRIDES;}mscoree=;mshtml="
export LC_ALL=ja_JP.UTF-8
# What a prefix is made by: the installed Wine and this script, which decides its settings.
made_by="$(wine --version) $(sha1sum < "$0" | cut -c1-12)"

is_current() {
    [ -f "$1/.ready" ] && [ "$(cat "$1/.ready")" = "$made_by" ]
}

# The files Wine installs and only ever replaces whole (programs, libraries, code page tables,
# the theme), which prefixes share with the template: size, time, inode and name, one a line.
shared_listing() {
    (cd "$1" && find . -type f \( -iname '*.dll' -o -iname '*.exe' -o -iname '*.drv' \
        -o -iname '*.sys' -o -iname '*.nls' -o -iname '*.ocx' -o -iname '*.acm' -o -iname '*.cpl' \
        -o -iname '*.tlb' -o -iname '*.ds' -o -iname '*.vxd' -o -iname '*.com' -o -iname '*.ax' \
        -o -iname '*.mod' -o -iname '*.msstyles' \) -printf '%s %T@ %i %P\n' | LC_ALL=C sort -k 4)
}

# Whole, made by the installed Wine, and every shared file as it was made: a program that wrote
# into one through a prefix's hard link would have changed it for every prefix.
template_intact() {
    is_current "$template" && [ -f "$template/.shared" ] &&
        shared_listing "$template" | cmp -s - "$template/.shared"
}

# Everything of the template but its shared files: what each prefix needs a copy of its own of.
own_files() {
    (cd "$template" && find . ! -type d -printf '%P\n') |
        awk 'NR == FNR { sub(/^[^ ]* [^ ]* [^ ]* /, ""); shared[$0] = 1; next } !($0 in shared)' \
            "$template/.shared" -
}

make_template() {
    mkdir -p "$(dirname "$template")"
    (
        flock 9
        template_intact && exit 0
        # A prefix whose first start died half-way can start no program again ("could not load
        # kernel32.dll"), so a making that failed is tried once more, from nothing.
        making=$template.making
        tries=0
        while :; do
            rm -rf "$making"
            # Tests run on a virtual display without a window manager, and Wine waits two
            # seconds for one whenever a managed window is hidden: half of every run with the
            # dialog. A desktop's window manager answers at once; windows left unmanaged need no
            # answer at all.
            if WINEPREFIX="$making" wineboot -i >/dev/null 2>&1 &&
                WINEPREFIX="$making" wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1 &&
                WINEPREFIX="$making" wineserver -w; then
                break
            fi
            WINEPREFIX="$making" wineserver -k 2>/dev/null || true
            tries=$((tries + 1))
            if [ "$tries" -ge 2 ]; then
                rm -rf "$making"
                echo "wine-run.sh: could not make the Wine prefix template $template" >&2
                exit 1
            fi
        done
        shared_listing "$making" > "$making/.shared"
        echo "$made_by" > "$making/.ready"
        rm -rf "$template"
        mv "$making" "$template"
    ) 9>"$template.lock"
}

# Makes the prefix $1 from the template; with "fresh" as $2, also when it is already there.
make_prefix() {
    mkdir -p "$(dirname "$1")"
    (
        flock 9
        [ "$2" != fresh ] && is_current "$1" && exit 0
        make_template
        making=$1.making
        rm -rf "$making"
        [ ! -d "$1" ] || WINEPREFIX="$1" wineserver -k 2>/dev/null || true
        # Hard links need the template on the prefix's file system; elsewhere everything is copied.
        if cp -a --link "$template" "$making" 2>/dev/null; then
            own_files | while IFS= read -r file; do
                # Removed first, for a symbolic link (the user folders lead into the home
                # folder) must be replaced, never written through.
                rm -f "$making/$file"
                cp -a "$template/$file" "$making/$file"
            done
        else
            rm -rf "$making"
            cp -a "$template" "$making"
        fi
        rm -rf "$1"
        mv "$making" "$1"
    ) 9>"$1.lock"
}

absolute() {
    case $1 in
        /*) echo "$1" ;;
        *) echo "$PWD/$1" ;;
    esac
}

case $1 in
    --template)
        make_template
        exit 0
        ;;
    --fresh)
        make_prefix "$(absolute "$2")" fresh
        exit 0
        ;;
    --stop)
        # After a prefix's last test: its server stopped, and the template checked, so that a
        # test that wrote into a shared file is named by the run it did it in.
        prefix=$(absolute "$2")
        [ ! -d "$prefix" ] || WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true
        if ! template_intact; then
            echo "wine-run.sh: a shared file of the template $template was changed through $prefix:" >&2
            shared_listing "$template" | diff "$template/.shared" - >&2 || true
            rm -f "$template/.ready"
            exit 1
        fi
        exit 0
        ;;
esac
prefix=$(absolute "$1")
shift
is_current "$prefix" || make_prefix "$prefix" reuse
export WINEPREFIX="$prefix"
exec wine "$@"
