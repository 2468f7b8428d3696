// The one place that turns a path of the run into the form the system takes: the wide full path,
// behind "\\?\" when it is long, or the NT layer's "\??\" form. And what the NT layer tells of
// an entry by its path alone.
#pragma once

#include <cstdint>

#include "common/text_limits.h"
#include "scanner/core/platform.h"

// Converts a zero-terminated ANSI text into UTF-16, into out of outSize units; 0 when the bytes
// are no valid text of the code page or do not fit. Paths of the run reach the system this way.
int ansiToWide(const char* ansi, wchar_t* out, uint32_t outSize);

namespace win32 {

// The longest text that systemPathOf takes: a folder search text, the longest text of the core.
constexpr uint32_t longestSystemText = searchTextBufferSize - 1;

// Room for the full path of a text of the core (a relative one is joined to the current folder,
// which holds at most 258 characters), with a prefix.
constexpr uint32_t systemPathSize = 2 * textBufferSize + 16;

// A plain path reaches the wide and the ANSI functions of Windows only up to 259 characters
// (MAX_PATH less its zero); a longer one only as a full path behind "\\?\".
constexpr uint32_t longestPlainPath = 259;
// The current directory holds at most 258 characters, its trailing "\" aside.
constexpr uint32_t longestCurrentFolder = 258;

struct SystemPath {
    wchar_t buffer[systemPathSize];
    // Into buffer: the zero-terminated path and its length in UTF-16 units.
    wchar_t* text;
    uint32_t length;
};

// The path as the system's wide functions take it, on Windows as under Wine: the full path that
// the ANSI functions would make of it (relative parts resolved against the current folder, "."
// and ".." taken out, "/" made "\", trailing dots and blanks dropped as they drop them), and
// when that is longer than a plain path may be, behind "\\?\", or "\\?\UNC\" in place of a
// share's leading "\\". A path that is written "\\?\" or "\\.\" already stays as it is, and so
// does a full path of a drive of at most 259 characters, which the system makes full itself.
// 0 when the path is longer than longest (a text of the core, unless the caller adds to it), its
// bytes are no text of the code page, or no full path can be made of it.
int systemPathOf(const char* path, SystemPath& system, uint32_t longest = maxTextLength);
// The same for a wide path, of any length.
int systemPathOfWide(const wchar_t* path, SystemPath& system);

// The plain spelling of a full path that may be written in the long form ("\\?\C:\..." as
// "C:\...", "\\?\UNC\server\..." as "\\server\..."), in place; the path itself when it is plain.
wchar_t* plainFormOf(wchar_t* path);

// The folder's own entry by path, change time included where the system gives it (see
// FolderState). 0 when it cannot be read.
int folderStateOf(const char* path, FolderState& state);

}  // namespace win32
