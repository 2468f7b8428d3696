// The directory scanners: a flat scan lists the matching entries of one folder, a tree scan
// walks a folder and every folder below it. Both append full paths to the scan's output list and
// let the display look at the user's messages at every entry they visit, so that CANCEL ends
// either within moments.
#pragma once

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
