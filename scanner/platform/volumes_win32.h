// Where an entry lies: the volume that holds a path, and the folder a path finally leads to.
#pragma once

#include "common/windows_header.h"
#include "scanner/core/platform.h"

namespace win32 {

// The facts of the volume that holds path; 0 when they cannot be told.
int volumeFactsOf(const char* path, VolumeFacts& facts);
// The folder a path leads to, links followed; 0 for a file or when it cannot be told.
int folderIdentityOf(const char* path, FolderIdentity& identity);

// Opens a file or folder for its attributes only, links followed (no FILE_FLAG_OPEN_REPARSE_POINT).
HANDLE openForAttributesW(const wchar_t* path);
// Whether two handles lead to one entry: the same volume and file index. Closes both.
bool sameEntry(HANDLE a, HANDLE b);

}  // namespace win32
