// Paths as the NT layer names them, for the one call that kernel32 has no path form of: a
// folder's change time.
#include "scanner/platform/nt_paths_win32.h"

#include <cstring>

#include "common/windows_header.h"
#include "scanner/platform/exact_names_win32.h"

namespace {

uint64_t steps(const FILETIME& time) { return (uint64_t(time.dwHighDateTime) << 32) | time.dwLowDateTime; }

// NtQueryFullAttributesFile gives a folder's change time beside its last-write time and
// attributes, by path and without opening the folder, at the cost of GetFileAttributesExA, which
// calls it and drops the change time. kernel32 gives the change time only through a handle. It
// is asked for by name from ntdll, which every process has loaded, so that the programs import
// no library more; the types it takes are written here as ntdll defines them.
struct NtUnicodeString {
    USHORT length;
    USHORT maximumLength;
    wchar_t* buffer;
};

struct NtObjectAttributes {
    ULONG length;
    HANDLE rootDirectory;
    NtUnicodeString* objectName;
    ULONG attributes;
    void* securityDescriptor;
    void* securityQualityOfService;
};

struct NetworkOpenInformation {
    LONGLONG creationTime;
    LONGLONG lastAccessTime;
    LONGLONG lastWriteTime;
    LONGLONG changeTime;
    LONGLONG allocationSize;
    LONGLONG endOfFile;
    ULONG fileAttributes;
};

constexpr ULONG objectCaseInsensitive = 0x40;
using QueryFullAttributesFile = LONG(WINAPI*)(NtObjectAttributes*, NetworkOpenInformation*);

template <typename Function>
Function ntdllFunction(const char* name) {
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll ? reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(ntdll, name))) : nullptr;
}

const QueryFullAttributesFile queryFullAttributes = ntdllFunction<QueryFullAttributesFile>("NtQueryFullAttributesFile");

// Room for a full path made of a text of the core and the current folder, and the prefix.
constexpr uint32_t ntPathSize = 2 * textBufferSize + 16;

// The path as the NT layer names it: the full path that the ANSI functions would make of it
// (relative parts resolved, trailing dots and blanks dropped), behind "\??\", and a share's
// "\\server" as "\??\UNC\server". 0 when the bytes are no text of the code page or too long.
bool ntPathOf(const char* path, wchar_t (&ntPath)[ntPathSize], NtUnicodeString& name) {
    wchar_t wide[textBufferSize];
    if (!ansiToWide(path, wide, textBufferSize)) return false;
    static const wchar_t prefix[] = L"\\??\\UNC";
    wchar_t* full = ntPath + 8;
    const DWORD room = ntPathSize - 8;
    DWORD length = GetFullPathNameW(wide, room, full, nullptr);
    if (length == 0 || length >= room) return false;
    wchar_t* start = nullptr;
    if (full[0] == L'\\' && full[1] == L'\\' && (full[2] == L'?' || full[2] == L'.') && full[3] == L'\\') {
        // "\\?\" and "\\.\" paths are NT paths already, but for their prefix.
        start = full;
        start[1] = L'?';
        start[2] = L'?';
    } else if (full[0] == L'\\' && full[1] == L'\\') {
        // "\??\UNC" takes the place of the first "\".
        start = full - 6;
        std::memcpy(start, prefix, 7 * sizeof(wchar_t));
        length += 6;
    } else {
        start = full - 4;
        std::memcpy(start, prefix, 4 * sizeof(wchar_t));
        length += 4;
    }
    if (length * sizeof(wchar_t) > 0xFFFF) return false;
    name.buffer = start;
    name.length = USHORT(length * sizeof(wchar_t));
    name.maximumLength = name.length;
    return true;
}

}  // namespace

namespace win32 {

int folderStateOf(const char* path, FolderState& state) {
    if (!queryFullAttributes) {
        // Without the change time a folder cannot be proven unchanged; its other facts stay
        // of use.
        WIN32_FILE_ATTRIBUTE_DATA data;
        if (!GetFileAttributesExA(path, GetFileExInfoStandard, &data)) return 0;
        state.lastWriteTime = steps(data.ftLastWriteTime);
        state.changeTime = 0;
        state.attributes = data.dwFileAttributes;
        return 1;
    }
    wchar_t ntPath[ntPathSize];
    NtUnicodeString name;
    if (!ntPathOf(path, ntPath, name)) return 0;
    NtObjectAttributes object{sizeof(NtObjectAttributes), nullptr, &name, objectCaseInsensitive, nullptr, nullptr};
    NetworkOpenInformation info;
    if (queryFullAttributes(&object, &info) < 0) return 0;
    state.lastWriteTime = uint64_t(info.lastWriteTime);
    state.changeTime = uint64_t(info.changeTime);
    state.attributes = info.fileAttributes;
    return 1;
}

}  // namespace win32
