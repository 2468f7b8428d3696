// The machine-wide lock that keeps runs of one program folder apart.
#pragma once

#include "scanner/core/platform.h"

namespace win32 {

// See Platform::holdLock and releaseLock.
LockToken holdNamedLock(const char* name);
void releaseNamedLock(LockToken lock);

}  // namespace win32
