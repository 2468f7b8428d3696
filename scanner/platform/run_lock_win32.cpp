// The run lock on Win32: a named mutex in the global namespace.
#include "scanner/platform/run_lock_win32.h"

#include "common/windows_header.h"

namespace win32 {

LockToken holdNamedLock(const char* name) {
    // A mutex in the global namespace, so that runs in other sessions of the machine (a
    // scheduled task, a remote desktop) are kept apart too.
    char globalName[MAX_PATH];
    if (wnsprintfA(globalName, MAX_PATH, "Global\\%s", name) < 0) return nullptr;
    HANDLE mutex = CreateMutexA(nullptr, FALSE, globalName);
    if (!mutex) return nullptr;
    // A holder that ended without letting go leaves the mutex abandoned; the waiter then holds
    // it as well, and the files that run left behind are whole (the list is replaced in one
    // step).
    DWORD waited = WaitForSingleObject(mutex, INFINITE);
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
        CloseHandle(mutex);
        return nullptr;
    }
    return mutex;
}

void releaseNamedLock(LockToken lock) {
    HANDLE mutex = static_cast<HANDLE>(lock);
    ReleaseMutex(mutex);
    CloseHandle(mutex);
}

}  // namespace win32
