// The scanner's platform services on Win32. Texts are ANSI bytes throughout; names from
// directory searches and the command line come from the wide functions, converted exactly.
#include "scanner/platform/win32_platform.h"

#include <cstring>

#include "common/system_error_text.h"
#include "common/windows_header.h"
#include "scanner/core/platform.h"
#include "scanner/platform/exact_names_win32.h"
#include "scanner/platform/folder_reader_win32.h"

namespace {

uint64_t steps(const FILETIME& time) { return (uint64_t(time.dwHighDateTime) << 32) | time.dwLowDateTime; }

HANDLE fileHandle(FileToken file) { return static_cast<HANDLE>(file); }

FileToken fileToken(HANDLE handle) { return handle == INVALID_HANDLE_VALUE ? nullptr : handle; }

// Whether two handles lead to one entry: the same volume and file index. Closes both.
bool sameEntry(HANDLE a, HANDLE b) {
    BY_HANDLE_FILE_INFORMATION first, second;
    bool same = a != INVALID_HANDLE_VALUE && b != INVALID_HANDLE_VALUE && GetFileInformationByHandle(a, &first) &&
                GetFileInformationByHandle(b, &second) &&
                first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
                first.nFileIndexHigh == second.nFileIndexHigh && first.nFileIndexLow == second.nFileIndexLow;
    if (a != INVALID_HANDLE_VALUE) CloseHandle(a);
    if (b != INVALID_HANDLE_VALUE) CloseHandle(b);
    return same;
}

// Opens a file or folder for its attributes only, links followed (no FILE_FLAG_OPEN_REPARSE_POINT).
HANDLE openForAttributesW(const wchar_t* path) {
    return CreateFileW(path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

HANDLE openForAttributesA(const char* path) {
    return CreateFileA(path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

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

class Win32Platform final : public Platform {
public:
    // Names come from the wide search, converted exactly (exact_names_win32.h): the ANSI search
    // would hand over best-fit names that lead to other entries.
    SearchToken findFirst(const char* searchText, FoundEntry& entry) override {
        return startExactSearch(searchText, entry.name, entry.attributes);
    }

    int findNext(SearchToken token, FoundEntry& entry) override {
        return nextExactEntry(static_cast<ExactSearch*>(token), entry.name, entry.attributes);
    }

    void findClose(SearchToken token) override { endExactSearch(static_cast<ExactSearch*>(token)); }

    int searchComplete(SearchToken token) override { return exactSearchComplete(static_cast<ExactSearch*>(token)); }

    uint32_t namesLeftOut() override { return exactNamesLeftOut(); }

    // Folders read ahead of the walk (folder_reader_win32.h).
    FolderRead listFolder(const char* searchText, FolderEntries& into) override {
        return readWholeFolder(searchText, into);
    }
    void tellListingNote(const char* line) override { tellLeftOut(line); }
    uint32_t processorCount() override { return processorsOfProcess(); }
    HelperToken startHelper(HelperWork work, void* context) override { return startHelperThread(work, context); }
    void joinHelper(HelperToken helper) override { joinHelperThread(helper); }
    GuardToken makeGuard() override { return makeWin32Guard(); }
    void dropGuard(GuardToken guard) override { dropWin32Guard(guard); }
    void enterGuard(GuardToken guard) override { enterWin32Guard(guard); }
    void leaveGuard(GuardToken guard) override { leaveWin32Guard(guard); }
    void waitInGuard(GuardToken guard) override { waitInWin32Guard(guard); }
    void wakeAllInGuard(GuardToken guard) override { wakeAllInWin32Guard(guard); }

    int folderState(const char* path, FolderState& state) override {
        if (!queryFullAttributes_) {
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
        if (queryFullAttributes_(&object, &info) < 0) return 0;
        state.lastWriteTime = uint64_t(info.lastWriteTime);
        state.changeTime = uint64_t(info.changeTime);
        state.attributes = info.fileAttributes;
        return 1;
    }

    int volumeFacts(const char* path, VolumeFacts& facts) override {
        // The root of the volume that holds the path: a drive root, a share, or a folder where a
        // volume is mounted.
        char full[MAX_PATH];
        char root[MAX_PATH];
        DWORD length = GetFullPathNameA(path, sizeof full, full, nullptr);
        if (length == 0 || length >= sizeof full || !GetVolumePathNameA(full, root, sizeof root)) return 0;
        // Asking the volume costs more than a millisecond under Wine, and every scan spec asks;
        // the last volume's answer is kept.
        if (lastVolumeKnown_ && lstrcmpiA(root, lastVolumeRoot_) == 0) {
            facts = lastVolume_;
            return 1;
        }
        DWORD serial = 0;
        char fileSystem[MAX_PATH + 1];
        if (!GetVolumeInformationA(root, nullptr, 0, &serial, nullptr, nullptr, fileSystem, sizeof fileSystem))
            return 0;
        facts.serial = serial;
        facts.remote = GetDriveTypeA(root) == DRIVE_REMOTE;
        lstrcpynA(facts.fileSystem, fileSystem, sizeof facts.fileSystem);
        lstrcpynA(lastVolumeRoot_, root, sizeof lastVolumeRoot_);
        lastVolume_ = facts;
        lastVolumeKnown_ = true;
        return 1;
    }

    uint64_t systemTime() override {
        FILETIME now;
        GetSystemTimeAsFileTime(&now);
        return steps(now);
    }

    int folderIdentity(const char* path, FolderIdentity& identity) override {
        // Opening without FILE_FLAG_OPEN_REPARSE_POINT follows links to the folder they lead to.
        HANDLE folder = openForAttributesA(path);
        if (folder == INVALID_HANDLE_VALUE) return 0;
        BY_HANDLE_FILE_INFORMATION info;
        BOOL ok = GetFileInformationByHandle(folder, &info);
        CloseHandle(folder);
        // Backup semantics open files as well as folders; a file leads to no folder.
        if (!ok || !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return 0;
        identity.volume = info.dwVolumeSerialNumber;
        identity.index = (uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
        return 1;
    }

    int pathExists(const char* path) override { return PathFileExistsA(path) ? 1 : 0; }
    int matchSpec(const char* text, const char* pattern) override { return PathMatchSpecA(text, pattern) ? 1 : 0; }
    int compareNoCase(const char* a, const char* b) override { return lstrcmpiA(a, b); }
    void upperCase(char* text) override {
        // CharUpperA goes through UTF-16 and back, which costs more than a microsecond on a
        // path, and every path of the list is hashed. Every ANSI code page maps the bytes below
        // 0x80 to ASCII and nothing else, and of those only a to z have upper-case forms, so a
        // text of such bytes alone, as nearly every path is, needs no round trip. A text with
        // any other byte goes to CharUpperA whole; the part already done comes out the same.
        for (char* next = text; *next; ++next) {
            if (static_cast<unsigned char>(*next) >= 0x80) {
                CharUpperA(text);
                return;
            }
            if (*next >= 'a' && *next <= 'z') *next = char(*next - 'a' + 'A');
        }
    }
    int isLeadByte(unsigned char byte) override { return IsDBCSLeadByte(byte) ? 1 : 0; }
    NameSpelling nameSpelling() override { return NameSpelling{GetACP(), exactNamesFormat}; }

    FileToken openForReading(const char* path) override {
        return fileToken(CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
    }

    int fileSize(FileToken file, uint64_t& size) override {
        LARGE_INTEGER value;
        if (!GetFileSizeEx(fileHandle(file), &value)) return 0;
        size = uint64_t(value.QuadPart);
        return 1;
    }

    uint32_t readBytes(FileToken file, void* buffer, uint32_t size) override {
        DWORD read = 0;
        if (!ReadFile(fileHandle(file), buffer, size, &read, nullptr)) return 0;
        return read;
    }

    FileToken createTemporaryBeside(const char* targetPath, char* temporaryPath) override {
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
        HANDLE file = CreateFileA(temporaryPath, GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            DeleteFileA(temporaryPath);
            temporaryPath[0] = '\0';
            return nullptr;
        }
        return file;
    }

    int writeBytes(FileToken file, const void* bytes, uint32_t size) override {
        const char* next = static_cast<const char*>(bytes);
        while (size > 0) {
            DWORD written = 0;
            if (!WriteFile(fileHandle(file), next, size, &written, nullptr) || written == 0) return 0;
            next += written;
            size -= written;
        }
        return 1;
    }

    int flushFile(FileToken file) override { return FlushFileBuffers(fileHandle(file)) ? 1 : 0; }
    void closeFile(FileToken file) override { CloseHandle(fileHandle(file)); }

    int replaceFile(const char* sourcePath, const char* targetPath) override {
        return MoveFileExA(sourcePath, targetPath, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) ? 1 : 0;
    }

    int deleteFile(const char* path) override { return DeleteFileA(path) ? 1 : 0; }

    int profileInt(const char* file, const char* section, const char* key, int defaultValue) override {
        return int(GetPrivateProfileIntA(section, key, defaultValue, file));
    }

    uint32_t profileText(const char* file, const char* section, const char* key, const char* defaultValue,
                         char* value, uint32_t size) override {
        return GetPrivateProfileStringA(section, key, defaultValue, value, size, file);
    }

    int writeProfileText(const char* file, const char* section, const char* key, const char* value) override {
        return WritePrivateProfileStringA(section, key, value, file) ? 1 : 0;
    }

    void* allocate(size_t size) override { return HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, size); }

    void* reallocate(void* block, size_t size) override {
        if (!block) return allocate(size);
        return HeapReAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, block, size);
    }

    void release(void* block) override { HeapFree(GetProcessHeap(), 0, block); }

    WindowToken findWindow(const char* windowClass) override {
        return reinterpret_cast<WindowToken>(FindWindowA(windowClass, nullptr));
    }

    int postMessage(WindowToken window, uint32_t message) override {
        return PostMessageA(reinterpret_cast<HWND>(window), message, 0, 0) ? 1 : 0;
    }

    int setWindowText(WindowToken window, const char* text) override {
        return SetWindowTextA(reinterpret_cast<HWND>(window), text) ? 1 : 0;
    }

    Pumped pumpOneMessage(WindowToken window) override {
        HWND filter = reinterpret_cast<HWND>(window);
        MSG message;
        if (!PeekMessageA(&message, filter, 0, 0, PM_NOREMOVE)) return Pumped::nothing;
        BOOL got = GetMessageA(&message, filter, 0, 0);
        if (got == 0) {
            // GetMessageA took the quit message off the queue; whoever asked to quit still must see it.
            PostQuitMessage(int(message.wParam));
            return Pumped::quit;
        }
        if (got > 0) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        return Pumped::message;
    }

    // WinExec answers a value above 31 when it started the program, and the reason otherwise.
    int startProgram(const char* commandLine) override { return WinExec(commandLine, SW_SHOWNORMAL) > 31 ? 1 : 0; }

    void showMessageBox(const char* text, const char* caption, MessageIcon icon) override {
        UINT style = MB_OK;
        if (icon == MessageIcon::information) style |= MB_ICONINFORMATION;
        if (icon == MessageIcon::error) style |= MB_ICONERROR;
        MessageBoxA(nullptr, text, caption, style);
    }

    void lastErrorText(char* text, uint32_t size) override { systemErrorText(GetLastError(), text, size); }

    // The ANSI command line spells what the code page lacks with best-fit letters and "?", and
    // "¥" as "\": rule text that names other paths than were given. Only an exact conversion of
    // the wide argument text is used; otherwise the text cannot be obtained.
    const char* commandLineArguments() override {
        if (arguments_) return arguments_;
        const wchar_t* commandLine = GetCommandLineW();
        if (!commandLine) return nullptr;
        const wchar_t* wide = PathGetArgsW(commandLine);
        size_t units = 0;
        while (wide[units]) ++units;
        // Every UTF-16 unit takes at most three bytes in any ANSI code page, UTF-8 included.
        uint32_t size = uint32_t(units * 3 + 1);
        auto* text = static_cast<char*>(HeapAlloc(GetProcessHeap(), 0, size));
        if (!text) return nullptr;
        if (!exactAnsi(wide, text, size)) {
            HeapFree(GetProcessHeap(), 0, text);
            SetLastError(ERROR_NO_UNICODE_TRANSLATION);
            return nullptr;
        }
        arguments_ = text;
        return arguments_;
    }

    FolderResult programFolder(char* folder) override {
        folder[0] = '\0';
        wchar_t wide[4 * MAX_PATH];
        DWORD length = GetModuleFileNameW(nullptr, wide, sizeof wide / sizeof wide[0]);
        if (length == 0 || length >= sizeof wide / sizeof wide[0]) return FolderResult::tooLong;
        PathRemoveFileSpecW(wide);
        char exact[4 * textBufferSize];
        if (exactAnsi(wide, exact, sizeof exact)) return copyFolder(exact, folder);
        // A folder whose name the code page lacks may still be reached by its short path, when
        // that path really leads to this folder: under Wine short names can be shared.
        wchar_t shortPath[4 * MAX_PATH];
        DWORD shortLength = GetShortPathNameW(wide, shortPath, sizeof shortPath / sizeof shortPath[0]);
        if (shortLength == 0 || shortLength >= sizeof shortPath / sizeof shortPath[0] ||
            !exactAnsi(shortPath, exact, sizeof exact) || !sameEntry(openForAttributesA(exact), openForAttributesW(wide)))
            return FolderResult::notInCodePage;
        return copyFolder(exact, folder);
    }

    int setCurrentDirectory(const char* path) override { return SetCurrentDirectoryA(path) ? 1 : 0; }
    LockToken holdLock(const char* name) override {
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

    void releaseLock(LockToken lock) override {
        HANDLE mutex = static_cast<HANDLE>(lock);
        ReleaseMutex(mutex);
        CloseHandle(mutex);
    }

    void debugOutput(const char* text) override { OutputDebugStringA(text); }
    void sleep(uint32_t milliseconds) override { Sleep(milliseconds); }
    uint32_t tickCount() override { return GetTickCount(); }
    [[noreturn]] void endProcess(int exitCode) override { ExitProcess(UINT(exitCode)); }

private:
    static FolderResult copyFolder(const char* exact, char* folder) {
        size_t length = std::strlen(exact);
        if (length > maxTextLength) return FolderResult::tooLong;
        std::memcpy(folder, exact, length + 1);
        return FolderResult::found;
    }

    const char* arguments_ = nullptr;
    QueryFullAttributesFile queryFullAttributes_ = ntdllFunction<QueryFullAttributesFile>("NtQueryFullAttributesFile");
    bool lastVolumeKnown_ = false;
    char lastVolumeRoot_[MAX_PATH] = {};
    VolumeFacts lastVolume_;
};

}  // namespace

Platform& win32Platform() {
    static Win32Platform platform;
    return platform;
}

void restrictLibrarySearch() {
    // SetDefaultDllDirectories exists from Windows 8 on, and on Windows 7 with KB2533623; asked
    // for by name, the program still starts where it is missing.
    using SetDefaultDllDirectoriesFunction = BOOL(WINAPI*)(DWORD);
    auto setDefaultDllDirectories = reinterpret_cast<SetDefaultDllDirectoriesFunction>(
        reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "SetDefaultDllDirectories")));
    if (setDefaultDllDirectories && setDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32)) return;
    // Takes at least the current directory out of the search.
    SetDllDirectoryA("");
}
