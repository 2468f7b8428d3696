// The real entries of a folder, read with the wide functions, and the entry an ANSI path leads
// to: the truth that listed paths are checked against.
#pragma once

#include <string>
#include <vector>

#include "tests/common/real_entry.h"

namespace files {

// Every entry below the folder (a Windows path in UTF-8), parents before children, "." and ".."
// aside, each with its short name and identity.
std::vector<RealEntry> realEntriesBelow(const std::string& folder);

// The entry that the ANSI path leads to through GetFileAttributesA and CreateFileA, links
// followed. 1 and its identity when both reach it.
int entryReachedBy(const std::string& ansiPath, EntryIdentity& identity);

// How many entries FindFirstFileA and FindNextFileA find for the ANSI search text.
int entriesFoundBy(const std::string& ansiSearchText);

// UTF-8 and UTF-16 texts for the wide functions.
std::wstring wide(const std::string& utf8);
std::string utf8(const std::wstring& wideText);

}  // namespace files
