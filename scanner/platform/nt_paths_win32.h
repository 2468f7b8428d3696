// Paths as the NT layer names them, and what that layer tells of an entry by its path alone.
#pragma once

#include "scanner/core/platform.h"

namespace win32 {

// The folder's own entry by path, change time included where the system gives it (see
// FolderState). 0 when it cannot be read.
int folderStateOf(const char* path, FolderState& state);

}  // namespace win32
