// The program's own place and words: its folder, the current directory, its argument text.
#pragma once

#include "scanner/core/platform.h"

namespace win32 {

// See Platform::programFolder, setCurrentDirectory and commandLineArguments.
FolderResult programFolderOf(char* folder);
int setCurrentFolder(const char* path);
const char* commandLineArgumentsOf();

}  // namespace win32
