#!/bin/sh
# Installs what building and testing need on a Debian 12 machine. Safe to run again: it only
# installs what is missing. Needs root (it calls dpkg and apt-get).
set -e

# fonts-ipafont-gothic gives Wine a Japanese font for the progress dialog, whose own font
# "ＭＳ Ｐゴシック" no Debian package carries; without one its Japanese paths show as boxes.
packages="cmake ninja-build g++ googletest g++-mingw-w64-i686 binutils-mingw-w64-i686 \
wine wine32:i386 xvfb xauth x11-utils imagemagick fonts-ipafont-gothic locales hyperfine clang libclang-rt-14-dev zip unzip"

if ! dpkg --print-foreign-architectures | grep -qx i386; then
    dpkg --add-architecture i386
    apt-get update
fi

missing=""
for package in $packages; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $package"
    fi
done
if [ -n "$missing" ]; then
    apt-get update
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $missing
fi

# Wine takes the ANSI code page from the locale; our users have code page 932.
if ! locale -a 2>/dev/null | grep -qi '^ja_JP\.utf-\?8$'; then
    sed -i 's/^# *\(ja_JP.UTF-8 UTF-8\)/\1/' /etc/locale.gen
    grep -q '^ja_JP.UTF-8 UTF-8' /etc/locale.gen || echo 'ja_JP.UTF-8 UTF-8' >> /etc/locale.gen
    locale-gen >/dev/null
fi
