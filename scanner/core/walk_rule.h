// What a directory scan looks at in a listed folder, and which folders a tree walk goes into: one
// rule, which the walk decides by and the read-ahead foresees the walk's folders by.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/text_limits.h"
#include "scanner/core/platform.h"
#include "scanner/core/string_list.h"

// The scanners' rule for the entries of a listed folder, in two steps. A scan looks at an entry
// (matches it, and a tree walk may go into it) unless it is "." or "..", or its full path behind
// the folder's folderLength bytes could not be held: such a path is left out whole rather than
// cut into another one.
inline bool scanLooksAt(const char* name, size_t folderLength, size_t nameLength) {
    return !isDotOrDotDot(name) && folderLength + 1 + nameLength <= maxTextLength;
}
// An entry a tree walk has looked at, whose full path is path, it goes into when it is a folder
// that no skip folder names; skip is then noSkipFolder, and otherwise the skip folder that names
// it when it is a folder. The read-ahead foresees the folders the walk will enter by this rule.
constexpr uint32_t noSkipFolder = UINT32_MAX;
bool walkEntersFolder(Platform& platform, const StringList& skipFolders, const char* path, uint32_t attributes,
                      uint32_t& skip);
