// The scanner's platform services on Win32. Texts are ANSI bytes throughout; names from
// directory searches and the command line come from the wide functions, converted exactly. Each
// concern has a file of its own; this class only puts them behind the one seam.
#include "scanner/platform/win32_platform.h"

#include <cstring>

#include "common/system_error_text.h"
#include "common/windows_header.h"
#include "scanner/core/platform.h"
#include "scanner/platform/exact_names_win32.h"
#include "scanner/platform/files_win32.h"
#include "scanner/platform/folder_reader_win32.h"
#include "scanner/platform/messages_win32.h"
#include "scanner/platform/nt_paths_win32.h"
#include "scanner/platform/program_folder_win32.h"
#include "scanner/platform/run_lock_win32.h"
#include "scanner/platform/volumes_win32.h"

namespace {

uint64_t steps(const FILETIME& time) { return (uint64_t(time.dwHighDateTime) << 32) | time.dwLowDateTime; }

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
    int folderState(const char* path, FolderState& state) override { return win32::folderStateOf(path, state); }
    int volumeFacts(const char* path, VolumeFacts& facts) override { return win32::volumeFactsOf(path, facts); }
    uint64_t systemTime() override {
        FILETIME now;
        GetSystemTimeAsFileTime(&now);
        return steps(now);
    }
    int folderIdentity(const char* path, FolderIdentity& identity) override {
        return win32::folderIdentityOf(path, identity);
    }

    int pathExists(const char* path) override { return win32::pathExists(path); }
    int matchSpec(const char* text, const char* pattern) override {
        // "*" and "*.*" match every name, and they are what most rules give: the answer needs no
        // call, which costs about a microsecond a name under Wine, as much as the rest of a
        // rescan's work on an entry.
        if (text[0] && pattern[0] == '*' && (pattern[1] == '\0' || std::strcmp(pattern + 1, ".*") == 0)) return 1;
        return PathMatchSpecA(text, pattern) ? 1 : 0;
    }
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

    FileToken openForReading(const char* path) override { return win32::openForReading(path); }
    int fileSize(FileToken file, uint64_t& size) override { return win32::fileSize(file, size); }
    uint32_t readBytes(FileToken file, void* buffer, uint32_t size) override {
        return win32::readBytes(file, buffer, size);
    }
    FileToken createTemporaryBeside(const char* targetPath, char* temporaryPath) override {
        return win32::createTemporaryBeside(targetPath, temporaryPath);
    }
    int writeBytes(FileToken file, const void* bytes, uint32_t size) override {
        return win32::writeBytes(file, bytes, size);
    }
    int flushFile(FileToken file) override { return win32::flushFile(file); }
    void closeFile(FileToken file) override { win32::closeFile(file); }
    int replaceFile(const char* sourcePath, const char* targetPath) override {
        return win32::replaceFile(sourcePath, targetPath);
    }
    int deleteFile(const char* path) override { return win32::deleteFile(path); }
    int flushFileAt(const char* path) override { return win32::flushFileAt(path); }
    int deleteUnheldFile(const char* path) override { return win32::deleteUnheldFile(path); }

    int profileInt(const char* file, const char* section, const char* key, int defaultValue) override {
        return win32::profileInt(file, section, key, defaultValue);
    }
    uint32_t profileText(const char* file, const char* section, const char* key, const char* defaultValue,
                         char* value, uint32_t size) override {
        return win32::profileText(file, section, key, defaultValue, value, size);
    }
    int writeProfileText(const char* file, const char* section, const char* key, const char* value) override {
        return win32::writeProfileText(file, section, key, value);
    }

    void* allocate(size_t size) override { return HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, size); }
    void* reallocate(void* block, size_t size) override {
        if (!block) return allocate(size);
        return HeapReAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, block, size);
    }
    void release(void* block) override { HeapFree(GetProcessHeap(), 0, block); }

    WindowToken findWindow(const char* windowClass) override { return win32::findWindow(windowClass); }
    int postMessage(WindowToken window, uint32_t message) override { return win32::postMessage(window, message); }
    int setWindowText(WindowToken window, const char* text) override { return win32::setWindowText(window, text); }
    Pumped pumpOneMessage(WindowToken window) override { return win32::pumpOneMessage(window); }

    // WinExec answers a value above 31 when it started the program, and the reason otherwise.
    int startProgram(const char* commandLine) override { return WinExec(commandLine, SW_SHOWNORMAL) > 31 ? 1 : 0; }
    void showMessageBox(const char* text, const char* caption, MessageIcon icon) override {
        win32::showMessageBox(text, caption, icon);
    }
    void lastErrorText(char* text, uint32_t size) override { systemErrorText(GetLastError(), text, size); }

    const char* commandLineArguments() override { return win32::commandLineArgumentsOf(); }
    FolderResult programFolder(char* folder) override { return win32::programFolderOf(folder); }
    int setCurrentDirectory(const char* path) override { return win32::setCurrentFolder(path); }

    LockToken holdLock(const char* name) override { return win32::holdNamedLock(name); }
    void releaseLock(LockToken lock) override { win32::releaseNamedLock(lock); }

    void debugOutput(const char* text) override { OutputDebugStringA(text); }
    void sleep(uint32_t milliseconds) override { Sleep(milliseconds); }
    uint32_t tickCount() override { return GetTickCount(); }
    [[noreturn]] void endProcess(int exitCode) override { ExitProcess(UINT(exitCode)); }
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
