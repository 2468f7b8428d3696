#!/bin/sh
# Makes the folder of names that the ANSI code page cannot hold, on the Unix side, where Wine
# shows every UTF-8 name as its real characters: nothing passes through a code page on the way.
# It holds best-fit look-alikes with a real entry of the look-alike name beside them, names that
# the code page lacks entirely, code page 932 names (one whose second byte is 0x5C), names with
# "¥", which best fit makes a "\", a file whose name is another entry's short name, and a folder
# of 20,000 names whose short names collide.
# Made once: a later call finds it complete and leaves it.
#   make_foreign_names.sh FOLDER
set -eu
folder=$1
[ -d "$folder" ] && exit 0
part="$folder.part"
rm -rf "$part"
mkdir -p "$part"
cd "$part"
touch 'café.txt' 'cafe.txt' '한국어.txt' '😀.txt' '日本語.txt' '表示.txt' 'a¥b.txt' 'plain.txt'
# Wine's short name of '😀.txt', as the long name of another file.
touch '__~~~Y1E.TXT'
mkdir 'Björk' 'Bjork' '..¥x' 'crowd'
touch 'Björk/inner.txt' 'Bjork/inner.txt' '..¥x/inner.txt'
seq -w 0 19999 | sed 's/^/한국어 /; s/$/.txt/' | tr '\n' '\0' | (cd crowd && xargs -0 touch)
cd ..
mv "$part" "$folder"
