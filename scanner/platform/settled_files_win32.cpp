// Flushing and removing files by path on Win32.
#include "scanner/platform/settled_files_win32.h"

#include "common/windows_header.h"

namespace win32 {

int flushFileAt(const char* path) {
    // Called with no section, key or value, the profile function writes out what it keeps of the
    // file in memory.
    WritePrivateProfileStringA(nullptr, nullptr, nullptr, path);
    HANDLE file = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) return 0;
    BOOL flushed = FlushFileBuffers(file);
    CloseHandle(file);
    return flushed ? 1 : 0;
}

int deleteUnheldFile(const char* path) {
    HANDLE file = CreateFileA(path, DELETE, 0, nullptr, OPEN_EXISTING, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 0;
    return CloseHandle(file) ? 1 : 0;
}

}  // namespace win32
