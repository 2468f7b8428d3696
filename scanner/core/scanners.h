// The directory scanners: a flat scan lists the matching entries of one folder, a tree scan
// walks a folder and every folder below it. Both append full paths to the scan's output list and
// let the display look at the user's messages at every entry they visit, so that CANCEL ends
// either within moments.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/text_limits.h"
#include "scanner/core/heap.h"
#include "scanner/core/platform.h"
#include "scanner/core/scan_context.h"
#include "scanner/core/string_list.h"

// Cuts a scan spec (modified in place) into tokens at ",", trims every token and strips a
// trailing "\" from the first one, the base folder. Every further token is a pattern.
void tokeniseSpec(Platform& platform, Heap& heap, StringList& tokens, char* spec);

// Removes leading and trailing blanks and tabs in place and traces the result, unless the token
// is empty to begin with.
void trimBlanks(Platform& platform, Heap& heap, char* token);
// Removes one trailing "\" in place. A last byte 0x5C that is the second byte of a two-byte
// character of the code page is part of that character and stays.
void stripTrailingBackslash(Platform& platform, char* text);

// The pattern "\" selects folders; any other pattern is the platform's wildcard match on the
// entry's bare name.
bool entryMatches(Platform& platform, const FoundEntry& entry, const char* pattern);

// The scanners' rule for the entries of a listed folder, in two steps. A scan looks at an entry
// (matches it, and a tree walk may go into it) unless it is "." or "..", or its full path behind the folder's
// folderLength bytes could not be held: such a path is left out whole rather than cut into
// another one.
inline bool scanLooksAt(const char* name, size_t folderLength, size_t nameLength) {
    return !isDotOrDotDot(name) && folderLength + 1 + nameLength <= maxTextLength;
}
// An entry a tree walk has looked at, whose full path is path, it goes into when it is a folder that no skip
// folder names; skip is then noSkipFolder, and otherwise the skip folder that names it when it is
// a folder. The read-ahead foresees the folders the walk will enter by this same rule.
constexpr uint32_t noSkipFolder = UINT32_MAX;
bool walkEntersFolder(Platform& platform, const StringList& skipFolders, const char* path, uint32_t attributes,
                      uint32_t& skip);

// One flat scan spec: the text of a "*" rule line behind the "*".
void scanFlat(ScanContext& scan, char* spec);
// Every tree spec in order (whole rule lines); folders whose full path is named in skipFolders are
// not entered, except the base folders themselves.
void scanTrees(ScanContext& scan, const StringList& treeSpecs, const StringList& skipFolders);
// A run of texts inside a list, such as the patterns behind a spec's base folder.
struct TextSpan {
    char* const* items = nullptr;
    uint32_t count = 0;
};

// The walk below one folder, depth first in pre-order. Nothing is visited without patterns.
void scanTree(ScanContext& scan, const char* folder, TextSpan patterns, const StringList& skipFolders);
