// Files on Win32.
#include "scanner/platform/files_win32.h"

#include <cstring>

#include "common/windows_header.h"

namespace {

HANDLE fileHandle(FileToken file) { return static_cast<HANDLE>(file); }

FileToken fileToken(HANDLE handle) { return handle == INVALID_HANDLE_VALUE ? nullptr : handle; }

}  // namespace

namespace win32 {

int pathExists(const char* path) { return PathFileExistsA(path) ? 1 : 0; }

FileToken openForReading(const char* path) {
    return fileToken(
        CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

int fileSize(FileToken file, uint64_t& size) {
    LARGE_INTEGER value;
    if (!GetFileSizeEx(fileHandle(file), &value)) return 0;
    size = uint64_t(value.QuadPart);
    return 1;
}

uint32_t readBytes(FileToken file, void* buffer, uint32_t size) {
    DWORD read = 0;
    if (!ReadFile(fileHandle(file), buffer, size, &read, nullptr)) return 0;
    return read;
}

FileToken createTemporaryBeside(const char* targetPath, char* temporaryPath) {
    temporaryPath[0] = '\0';
    char folder[textBufferSize];
    if (std::strlen(targetPath) > maxTextLength) return nullptr;
    std::strcpy(folder, targetPath);
    PathRemoveFileSpecA(folder);
    if (!folder[0]) std::strcpy(folder, ".");
    // GetTempFileNameA refuses a longer folder on Windows; Wine's makes the file and hands back
    // its name cut at 260 characters, which would leave the file behind under a name nobody has.
    if (std::strlen(folder) > maxTemporaryFolderLength) return nullptr;
    // GetTempFileNameA creates the file under a name nobody else has, in the target's folder,
    // so that the final replace is a rename within one volume.
    if (!GetTempFileNameA(folder, "mvs", 0, temporaryPath)) {
        temporaryPath[0] = '\0';
        return nullptr;
    }
    HANDLE file =
        CreateFileA(temporaryPath, GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        DeleteFileA(temporaryPath);
        temporaryPath[0] = '\0';
        return nullptr;
    }
    return file;
}

int writeBytes(FileToken file, const void* bytes, uint32_t size) {
    const char* next = static_cast<const char*>(bytes);
    while (size > 0) {
        DWORD written = 0;
        if (!WriteFile(fileHandle(file), next, size, &written, nullptr) || written == 0) return 0;
        next += written;
        size -= written;
    }
    return 1;
}

int flushFile(FileToken file) { return FlushFileBuffers(fileHandle(file)) ? 1 : 0; }

void closeFile(FileToken file) { CloseHandle(fileHandle(file)); }

int replaceFile(const char* sourcePath, const char* targetPath) {
    return MoveFileExA(sourcePath, targetPath, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) ? 1 : 0;
}

int deleteFile(const char* path) { return DeleteFileA(path) ? 1 : 0; }

int profileInt(const char* file, const char* section, const char* key, int defaultValue) {
    return int(GetPrivateProfileIntA(section, key, defaultValue, file));
}

uint32_t profileText(const char* file, const char* section, const char* key, const char* defaultValue, char* value,
                     uint32_t size) {
    return GetPrivateProfileStringA(section, key, defaultValue, value, size, file);
}

int writeProfileText(const char* file, const char* section, const char* key, const char* value) {
    return WritePrivateProfileStringA(section, key, value, file) ? 1 : 0;
}

}  // namespace win32
