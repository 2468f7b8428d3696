// Files on Win32. Every path goes to the wide functions in the system's form (nt_paths_win32.h),
// so that a path of up to 519 characters reaches the file on Windows as under Wine.
#include "scanner/platform/files_win32.h"

#include <cstdio>
#include <cstring>

#include "common/windows_header.h"
#include "scanner/platform/exact_names_win32.h"
#include "scanner/platform/nt_paths_win32.h"
#include "scanner/platform/volumes_win32.h"

namespace {

HANDLE fileHandle(FileToken file) { return static_cast<HANDLE>(file); }

FileToken fileToken(HANDLE handle) { return handle == INVALID_HANDLE_VALUE ? nullptr : handle; }

// Whether a folder text, as PathRemoveFileSpecA leaves it, is a root that keeps its own "\".
bool isRootFolder(const char* folder) {
    return std::strcmp(folder, "\\") == 0 || (std::strlen(folder) == 3 && folder[1] == ':' && folder[2] == '\\');
}

// The long form of a path, with its folder spelt as the folder's short path instead, when that
// spelling is a plain path and opens that very folder (short names can be shared under Wine).
// 0 when there is none.
bool shortFolderSpelling(win32::SystemPath& system) {
    const uint32_t longPrefix = 4;
    wchar_t* name = system.text + system.length;
    while (name > system.text && name[-1] != L'\\') --name;
    if (name - system.text <= int(longPrefix) + 1) return false;
    wchar_t folder[win32::systemPathSize];
    const uint32_t folderLength = uint32_t(name - system.text) - 1;
    std::memcpy(folder, system.text, folderLength * sizeof(wchar_t));
    folder[folderLength] = L'\0';
    wchar_t shortFolder[win32::systemPathSize];
    const DWORD shortLength = GetShortPathNameW(folder, shortFolder, win32::systemPathSize);
    const uint32_t nameLength = system.length - folderLength;  // the "\\" in front of the name included
    if (shortLength <= longPrefix || shortLength >= win32::systemPathSize || shortFolder[2] != L'?' ||
        shortLength - longPrefix + nameLength > win32::longestPlainPath ||
        !win32::sameEntry(win32::openForAttributesW(folder), win32::openForAttributesW(shortFolder)))
        return false;
    const uint32_t plainLength = shortLength - longPrefix;
    std::memmove(system.buffer + plainLength, system.text + folderLength, (nameLength + 1) * sizeof(wchar_t));
    std::memcpy(system.buffer, shortFolder + longPrefix, plainLength * sizeof(wchar_t));
    system.text = system.buffer;
    system.length = plainLength + nameLength;
    return true;
}

// The profile functions make a full path of their own in a buffer of MAX_PATH units under Wine,
// and take no "\\?\" form there. A longer profile path of a drive is therefore handed over with
// its folder spelt short, where that can be had; otherwise in the long form, the one spelling
// that Windows has for it. The path comes back as ANSI bytes, exactly, so that the keys and values
// go through the ANSI functions as they always did. 0 when there is no such spelling.
// A code page's character takes at most two bytes of a profile path.
constexpr uint32_t profilePathSize = 2 * win32::systemPathSize;

int profilePathOf(const char* path, char (&profilePath)[profilePathSize]) {
    win32::SystemPath system;
    if (!win32::systemPathOf(path, system)) return 0;
    if (system.length > win32::longestPlainPath && system.text[2] == L'?' && system.text[5] == L':')
        shortFolderSpelling(system);
    return exactAnsi(system.text, profilePath, profilePathSize);
}

}  // namespace

namespace win32 {

int pathExists(const char* path) {
    SystemPath system;
    if (!systemPathOf(path, system)) return 0;
    // As PathFileExistsA does: an empty drive answers at once, with no box asking for a disk.
    UINT errorMode = SetErrorMode(SEM_FAILCRITICALERRORS);
    DWORD attributes = GetFileAttributesW(system.text);
    SetErrorMode(errorMode);
    return attributes != INVALID_FILE_ATTRIBUTES ? 1 : 0;
}

FileToken openForReading(const char* path) {
    SystemPath system;
    if (!systemPathOf(path, system)) return nullptr;
    return fileToken(CreateFileW(system.text, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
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
    if (std::strlen(folder) > maxTemporaryFolderLength) return nullptr;
    // GetTempFileName takes no folder longer than 246 characters on Windows, wide or not, and
    // Wine's cuts the name it hands back at 260. So the name is found here the way it finds one:
    // "mvs" and four hexadecimal digits counted on from the tick count, until a file can be
    // created new under that name in the target's folder, so that the final replace is a rename
    // within one volume.
    const char* separator = isRootFolder(folder) ? "" : "\\";
    const uint32_t start = GetTickCount();
    for (uint32_t step = 0; step < 0x10000; ++step) {
        const uint32_t number = (start + step) & 0xFFFF;
        if (number == 0) continue;
        std::snprintf(temporaryPath, textBufferSize, "%s%smvs%04X.tmp", folder, separator, unsigned(number));
        SystemPath system;
        if (!systemPathOf(temporaryPath, system)) break;
        HANDLE file = CreateFileW(system.text, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) return file;
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) break;
    }
    temporaryPath[0] = '\0';
    return nullptr;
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
    SystemPath source, target;
    if (!systemPathOf(sourcePath, source) || !systemPathOf(targetPath, target)) return 0;
    return MoveFileExW(source.text, target.text, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) ? 1 : 0;
}

int deleteFile(const char* path) {
    SystemPath system;
    return systemPathOf(path, system) && DeleteFileW(system.text) ? 1 : 0;
}

// A profile path that cannot be spelt for the profile functions reads as a missing file: every
// key gives its default, and nothing can be written.
int profileInt(const char* file, const char* section, const char* key, int defaultValue) {
    char profilePath[profilePathSize];
    if (!profilePathOf(file, profilePath)) return defaultValue;
    return int(GetPrivateProfileIntA(section, key, defaultValue, profilePath));
}

uint32_t profileText(const char* file, const char* section, const char* key, const char* defaultValue, char* value,
                     uint32_t size) {
    char profilePath[profilePathSize];
    if (!profilePathOf(file, profilePath)) {
        lstrcpynA(value, defaultValue ? defaultValue : "", int(size));
        return uint32_t(std::strlen(value));
    }
    return GetPrivateProfileStringA(section, key, defaultValue, value, size, profilePath);
}

int writeProfileText(const char* file, const char* section, const char* key, const char* value) {
    char profilePath[profilePathSize];
    if (!profilePathOf(file, profilePath)) return 0;
    return WritePrivateProfileStringA(section, key, value, profilePath) ? 1 : 0;
}

int flushFileAt(const char* path) {
    // Called with no section, key or value, the profile function writes out what it keeps of the
    // file in memory (Windows may keep a written profile there).
    char profilePath[profilePathSize];
    if (profilePathOf(path, profilePath)) WritePrivateProfileStringA(nullptr, nullptr, nullptr, profilePath);
    SystemPath system;
    if (!systemPathOf(path, system)) return 0;
    HANDLE file = CreateFileW(system.text, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 0;
    BOOL flushed = FlushFileBuffers(file);
    CloseHandle(file);
    return flushed ? 1 : 0;
}

int deleteUnheldFile(const char* path) {
    // Opening for deletion with no sharing at all fails while any other handle to the file is
    // open; the file goes when this handle is closed.
    SystemPath system;
    if (!systemPathOf(path, system)) return 0;
    HANDLE file = CreateFileW(system.text, DELETE, 0, nullptr, OPEN_EXISTING, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 0;
    return CloseHandle(file) ? 1 : 0;
}

}  // namespace win32
