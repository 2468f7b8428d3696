// Windows' rule for plain paths under Wine, by the import table of this test program: each
// function that takes a path is replaced by one that refuses what Windows refuses, then calls it.
#include "tests/platform/windows_path_rule.h"

#include <cstring>
#include <cwchar>

#include "common/windows_header.h"

namespace {

// MAX_PATH is 260 and counts the terminating null, which leaves 259 characters for the path
// itself.
constexpr size_t longestPlainPath = 259;
// One less than for other paths, because Windows keeps the current directory with a closing
// backslash: 258 characters, the backslash and the null make 260.
constexpr size_t longestCurrentDirectory = 258;

// The length of the full path that Windows makes of a plain path; 0 for one written "\\?\",
// which Windows takes as it stands.
size_t plainLength(const wchar_t* path) {
    // A null path also counts as 0, so it is never refused and the real function answers for it.
    if (!path || std::wcsncmp(path, L"\\\\?\\", 4) == 0) return 0;
    wchar_t full[4 * MAX_PATH];
    // A relative path is measured with the current directory in front: "a.txt" below "C:\work"
    // counts 13, not 5. A path that cannot be resolved gives 0 and is left to the real function.
    DWORD length = GetFullPathNameW(path, 4 * MAX_PATH, full, nullptr);
    // When the buffer is too small the call returns the size it needs; the cap of 1040 is still
    // above both limits, so such a path is refused.
    return length < 4 * MAX_PATH ? length : 4 * MAX_PATH;
}

// Sets the last error only when it refuses, so a caller needs to add nothing but its own
// function's failure value.
bool refused(const wchar_t* path, size_t longest = longestPlainPath) {
    size_t length = plainLength(path);
    // A closing backslash is not counted for a current directory, so 259 characters ending in one
    // pass as 258. A length above 3 leaves out a root such as "C:\" and also means that path is
    // neither null nor empty, which the index needs.
    if (length > 3 && longest == longestCurrentDirectory && path[std::wcslen(path) - 1] == L'\\') --length;
    if (length <= longest) return false;
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return true;
}

bool refusedAnsi(const char* path) {
    wchar_t wide[4 * MAX_PATH];
    return path && MultiByteToWideChar(CP_ACP, 0, path, -1, wide, 4 * MAX_PATH) && refused(wide);
}

// These are null until replaceImports stores the addresses the program had imported. The ruled
// functions call on through them, since a call by the plain name would come back to the ruled
// function.
decltype(&CreateFileW) realCreateFileW;
decltype(&FindFirstFileExW) realFindFirstFileExW;
decltype(&GetFileAttributesW) realGetFileAttributesW;
decltype(&GetFileAttributesExW) realGetFileAttributesExW;
decltype(&MoveFileExW) realMoveFileExW;
decltype(&DeleteFileW) realDeleteFileW;
decltype(&GetVolumePathNameW) realGetVolumePathNameW;
decltype(&GetShortPathNameW) realGetShortPathNameW;
decltype(&SetCurrentDirectoryW) realSetCurrentDirectoryW;
decltype(&GetPrivateProfileIntA) realGetPrivateProfileIntA;
decltype(&GetPrivateProfileStringA) realGetPrivateProfileStringA;
decltype(&WritePrivateProfileStringA) realWritePrivateProfileStringA;

HANDLE WINAPI ruledCreateFileW(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                               DWORD disposition, DWORD flags, HANDLE pattern) {
    if (refused(path)) return INVALID_HANDLE_VALUE;
    return realCreateFileW(path, access, share, security, disposition, flags, pattern);
}

HANDLE WINAPI ruledFindFirstFileExW(LPCWSTR path, FINDEX_INFO_LEVELS level, LPVOID data, FINDEX_SEARCH_OPS search,
                                    LPVOID filter, DWORD flags) {
    if (refused(path)) return INVALID_HANDLE_VALUE;
    return realFindFirstFileExW(path, level, data, search, filter, flags);
}

DWORD WINAPI ruledGetFileAttributesW(LPCWSTR path) {
    return refused(path) ? INVALID_FILE_ATTRIBUTES : realGetFileAttributesW(path);
}

BOOL WINAPI ruledGetFileAttributesExW(LPCWSTR path, GET_FILEEX_INFO_LEVELS level, LPVOID data) {
    return refused(path) ? FALSE : realGetFileAttributesExW(path, level, data);
}

BOOL WINAPI ruledMoveFileExW(LPCWSTR from, LPCWSTR to, DWORD flags) {
    // Either end can refuse the move. A null target, which MoveFileExW allows with some flags,
    // counts as length 0 and passes.
    return refused(from) || refused(to) ? FALSE : realMoveFileExW(from, to, flags);
}

BOOL WINAPI ruledDeleteFileW(LPCWSTR path) { return refused(path) ? FALSE : realDeleteFileW(path); }

BOOL WINAPI ruledGetVolumePathNameW(LPCWSTR path, LPWSTR root, DWORD size) {
    return refused(path) ? FALSE : realGetVolumePathNameW(path, root, size);
}

DWORD WINAPI ruledGetShortPathNameW(LPCWSTR path, LPWSTR shortPath, DWORD size) {
    return refused(path) ? 0 : realGetShortPathNameW(path, shortPath, size);
}

BOOL WINAPI ruledSetCurrentDirectoryW(LPCWSTR path) {
    // The current directory takes no "\\?\" form at all.
    if ((path && std::wcsncmp(path, L"\\\\?\\", 4) == 0) || refused(path, longestCurrentDirectory)) {
        // Needed for the "\\?\" case, where the condition is met before refused is called and no
        // error has been set.
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return FALSE;
    }
    return realSetCurrentDirectoryW(path);
}

UINT WINAPI ruledGetPrivateProfileIntA(LPCSTR section, LPCSTR key, INT defaultValue, LPCSTR file) {
    return refusedAnsi(file) ? UINT(defaultValue) : realGetPrivateProfileIntA(section, key, defaultValue, file);
}

DWORD WINAPI ruledGetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR value, DWORD size,
                                           LPCSTR file) {
    if (refusedAnsi(file)) {
        // A refused file reads like one without the key: the default is cut to the buffer and the
        // length returned leaves out the null. With size 4, "abcdef" gives "abc" and 3.
        lstrcpynA(value, defaultValue ? defaultValue : "", int(size));
        return DWORD(std::strlen(value));
    }
    return realGetPrivateProfileStringA(section, key, defaultValue, value, size, file);
}

BOOL WINAPI ruledWritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR file) {
    return refusedAnsi(file) ? FALSE : realWritePrivateProfileStringA(section, key, value, file);
}

// One import to redirect: ruled is the address to put in, and real points to the variable that
// receives the address it displaces.
struct Replacement {
    const char* name;
    void* ruled;
    void** real;
};

// Points the program's import of each named kernel32 function at its ruled form.
void replaceImports(const Replacement* replacements, size_t count) {
    // A null name gives the program's own image, so imports of loaded DLLs stay as they are. The
    // offsets read below are all relative to this base.
    auto* base = reinterpret_cast<BYTE*>(GetModuleHandleW(nullptr));
    auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
    auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    for (auto* library = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + directory.VirtualAddress);
         library->Name; ++library) {
        if (lstrcmpiA(reinterpret_cast<const char*>(base + library->Name), "kernel32.dll") != 0) continue;
        // The two tables run in parallel: this one still holds the names, while the loader has
        // overwritten the other with the functions' addresses.
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + library->OriginalFirstThunk);
        auto* addresses = reinterpret_cast<IMAGE_THUNK_DATA*>(base + library->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++addresses) {
            // An import by ordinal carries no name to compare.
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            const char* name = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData)->Name;
            for (size_t i = 0; i < count; ++i) {
                if (std::strcmp(name, replacements[i].name) != 0) continue;
                DWORD protection = 0;
                // The import table may lie in read-only memory. The old address must be saved
                // before the slot is overwritten, or the ruled function would have nothing to
                // call.
                VirtualProtect(&addresses->u1.Function, sizeof addresses->u1.Function, PAGE_READWRITE, &protection);
                *replacements[i].real = reinterpret_cast<void*>(addresses->u1.Function);
                addresses->u1.Function = reinterpret_cast<ULONG_PTR>(replacements[i].ruled);
                VirtualProtect(&addresses->u1.Function, sizeof addresses->u1.Function, protection, &protection);
            }
        }
    }
}

// Function is deduced from both arguments, so a ruled function whose signature differs from the
// real one does not compile.
template <typename Function>
Replacement replacement(const char* name, Function ruled, Function& real) {
    return Replacement{name, reinterpret_cast<void*>(ruled), reinterpret_cast<void**>(&real)};
}

}  // namespace

void imposeWindowsPathRule() {
    // Each Win32World calls this, but the imports may be replaced only once: a second pass would
    // save the ruled functions as the real ones, and each would then call itself without end.
    static bool imposed = false;
    if (imposed) return;
    imposed = true;
    // Matching is by exact import name, so a call through a form not listed, such as CreateFileA,
    // is not ruled here. A listed name that the program does not import is passed over.
    const Replacement replacements[] = {
        replacement("CreateFileW", ruledCreateFileW, realCreateFileW),
        replacement("FindFirstFileExW", ruledFindFirstFileExW, realFindFirstFileExW),
        replacement("GetFileAttributesW", ruledGetFileAttributesW, realGetFileAttributesW),
        replacement("GetFileAttributesExW", ruledGetFileAttributesExW, realGetFileAttributesExW),
        replacement("MoveFileExW", ruledMoveFileExW, realMoveFileExW),
        replacement("DeleteFileW", ruledDeleteFileW, realDeleteFileW),
        replacement("GetVolumePathNameW", ruledGetVolumePathNameW, realGetVolumePathNameW),
        replacement("GetShortPathNameW", ruledGetShortPathNameW, realGetShortPathNameW),
        replacement("SetCurrentDirectoryW", ruledSetCurrentDirectoryW, realSetCurrentDirectoryW),
        replacement("GetPrivateProfileIntA", ruledGetPrivateProfileIntA, realGetPrivateProfileIntA),
        replacement("GetPrivateProfileStringA", ruledGetPrivateProfileStringA, realGetPrivateProfileStringA),
        replacement("WritePrivateProfileStringA", ruledWritePrivateProfileStringA, realWritePrivateProfileStringA),
    };
    replaceImports(replacements, sizeof replacements / sizeof replacements[0]);
}
