// Paths of the run in the forms the system takes: wide, full, and behind a prefix when long.
#include "scanner/platform/nt_paths_win32.h"

#include <cstring>
#include <cwchar>

#include "common/windows_header.h"
#include "scanner/platform/nt_calls_win32.h"

int ansiToWide(const char* ansi, wchar_t* out, uint32_t outSize) {
    return MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, ansi, -1, out, int(outSize)) != 0 ? 1 : 0;
}

namespace {

uint64_t steps(const FILETIME& time) { return (uint64_t(time.dwHighDateTime) << 32) | time.dwLowDateTime; }

// The prefixes that go in front of a full path, and the room kept for them before it.
constexpr wchar_t longPrefix[] = L"\\\\?\\";
constexpr wchar_t longSharePrefix[] = L"\\\\?\\UNC";
constexpr wchar_t ntPrefix[] = L"\\??\\";
constexpr wchar_t ntSharePrefix[] = L"\\??\\UNC";
constexpr uint32_t prefixRoom = 8;

uint32_t units(const wchar_t* text) {
    uint32_t length = 0;
    while (text[length]) ++length;
    return length;
}

// The full path of a wide path, written at buffer + prefixRoom as GetFullPathNameW makes it (the
// ANSI functions make theirs through it); its length, 0 when none.
uint32_t fullPathOfWide(const wchar_t* path, wchar_t (&buffer)[win32::systemPathSize]) {
    const DWORD room = win32::systemPathSize - prefixRoom;
    // A path written "\\?\" is taken as it stands on Windows, trailing dots and blanks
    // included; Wine's GetFullPathNameW would drop them.
    if (std::wcsncmp(path, longPrefix, 4) == 0) {
        const uint32_t length = units(path);
        if (length >= room) return 0;
        std::memcpy(buffer + prefixRoom, path, (length + 1) * sizeof(wchar_t));
        return length;
    }
    DWORD length = GetFullPathNameW(path, room, buffer + prefixRoom, nullptr);
    return length < room ? length : 0;
}

uint32_t fullPathOf(const char* path, wchar_t (&buffer)[win32::systemPathSize]) {
    if (std::strlen(path) > maxTextLength) return 0;
    wchar_t wide[textBufferSize];
    if (!ansiToWide(path, wide, textBufferSize)) return 0;
    return fullPathOfWide(wide, buffer);
}

// Puts prefix in front of the full path at buffer + prefixRoom, in place of its first skipped
// units; the start of the whole path and its new length through start and length.
void prefixFullPath(wchar_t* buffer, const wchar_t* prefix, uint32_t skipped, wchar_t*& start, uint32_t& length) {
    const uint32_t prefixLength = units(prefix);
    start = buffer + prefixRoom + skipped - prefixLength;
    std::memcpy(start, prefix, prefixLength * sizeof(wchar_t));
    length = length - skipped + prefixLength;
}

// "\\?\" and "\\.\" paths name the system's objects directly: they are made full by no one.
bool isDevicePath(const wchar_t* full) {
    return full[0] == L'\\' && full[1] == L'\\' && (full[2] == L'?' || full[2] == L'.') && full[3] == L'\\';
}

bool isSharePath(const wchar_t* full) { return full[0] == L'\\' && full[1] == L'\\'; }

// The path as the NT layer names it: the full path behind "\??\", a share's "\\server" as
// "\??\UNC\server", and "\\?\" and "\\.\" paths with "\??\" for their prefix.
bool ntPathOf(const char* path, win32::SystemPath& ntPath, nt::UnicodeString& name) {
    ntPath.length = fullPathOf(path, ntPath.buffer);
    if (ntPath.length == 0) return false;
    wchar_t* full = ntPath.buffer + prefixRoom;
    if (isDevicePath(full)) {
        ntPath.text = full;
        ntPath.text[1] = L'?';
        ntPath.text[2] = L'?';
    } else if (isSharePath(full)) {
        prefixFullPath(ntPath.buffer, ntSharePrefix, 1, ntPath.text, ntPath.length);
    } else {
        prefixFullPath(ntPath.buffer, ntPrefix, 0, ntPath.text, ntPath.length);
    }
    if (ntPath.length * sizeof(wchar_t) > 0xFFFF) return false;
    name.buffer = ntPath.text;
    name.length = USHORT(ntPath.length * sizeof(wchar_t));
    name.maximumLength = name.length;
    return true;
}

}  // namespace

namespace win32 {

int systemPathOfWide(const wchar_t* path, SystemPath& system) {
    system.length = fullPathOfWide(path, system.buffer);
    if (system.length == 0) return 0;
    system.text = system.buffer + prefixRoom;
    // A short path keeps the plain form that the ANSI functions hand over, so that what it
    // reaches (a device name such as "NUL" among them) stays what it was.
    if (system.length <= longestPlainPath || isDevicePath(system.text)) return 1;
    if (isSharePath(system.text)) {
        prefixFullPath(system.buffer, longSharePrefix, 1, system.text, system.length);
    } else {
        prefixFullPath(system.buffer, longPrefix, 0, system.text, system.length);
    }
    return 1;
}

int systemPathOf(const char* path, SystemPath& system, uint32_t longest) {
    const size_t length = std::strlen(path);
    if (length > longest || length > longestSystemText) return 0;
    // A full path of a drive that is short as written stays short when it is made full (that
    // only ever drops characters), so it goes to the system plain and as written, as the ANSI
    // functions hand it over, and the system makes it full itself. The walk's paths are such,
    // and a call more for every folder would be a cost for nothing.
    const bool drivePath = ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) &&
                           path[1] == ':' && (path[2] == '\\' || path[2] == '/');
    if (drivePath && length <= longestPlainPath) {
        system.text = system.buffer + prefixRoom;
        if (!ansiToWide(path, system.text, systemPathSize - prefixRoom)) return 0;
        system.length = units(system.text);
        return 1;
    }
    wchar_t wide[longestSystemText + 1];
    return ansiToWide(path, wide, longestSystemText + 1) && systemPathOfWide(wide, system);
}

wchar_t* plainFormOf(wchar_t* path) {
    const uint32_t length = units(path);
    if (length >= 8 && std::wmemcmp(path, longSharePrefix, 7) == 0 && path[7] == L'\\') {
        path[6] = L'\\';
        return path + 6;
    }
    if (length >= 6 && std::wmemcmp(path, longPrefix, 4) == 0 && path[5] == L':') return path + 4;
    return path;
}

// NtQueryFullAttributesFile gives a folder's change time beside its last-write time and
// attributes, by path and without opening the folder, at the cost of GetFileAttributesExA, which
// calls it and drops the change time. kernel32 gives the change time only through a handle.
int folderStateOf(const char* path, FolderState& state) {
    if (!nt::queryFullAttributesFile) {
        // Without the change time a folder cannot be proven unchanged; its other facts stay
        // of use.
        SystemPath system;
        WIN32_FILE_ATTRIBUTE_DATA data;
        if (!systemPathOf(path, system) || !GetFileAttributesExW(system.text, GetFileExInfoStandard, &data)) return 0;
        state.lastWriteTime = steps(data.ftLastWriteTime);
        state.changeTime = 0;
        state.attributes = data.dwFileAttributes;
        return 1;
    }
    SystemPath ntPath;
    nt::UnicodeString name;
    if (!ntPathOf(path, ntPath, name)) return 0;
    nt::ObjectAttributes object{sizeof(nt::ObjectAttributes), nullptr, &name, nt::objectCaseInsensitive, nullptr, nullptr};
    nt::NetworkOpenInformation info;
    if (nt::queryFullAttributesFile(&object, &info) < 0) return 0;
    state.lastWriteTime = uint64_t(info.lastWriteTime);
    state.changeTime = uint64_t(info.changeTime);
    state.attributes = info.fileAttributes;
    return 1;
}

}  // namespace win32
