// Ways of listing a folder tree from a 32-bit program, side by side: the directory search on
// the ANSI and the wide functions, and the NT layer's own calls, on one thread or several. What
// a walk of the scanner costs under Wine is mostly what its folders cost, and this tells which
// way of reading them costs least.
//
//   tree_ways WAY THREADS FOLDER
//
// WAY is one of
//   ansi       FindFirstFileExA on each folder's full path
//   wide       FindFirstFileExW on each folder's full path
//   nt64       NtOpenFile relative to the parent folder's handle with the one name, then
//              NtQueryDirectoryFile into a 64 KiB buffer until it answers "no more files"
//   nt256      the same with a 256 KiB buffer
//   ntpath256  NtOpenFile on each folder's full NT path, NtQueryDirectoryFile into 256 KiB
// The directory searches use the basic information level and the large-fetch flag. THREADS (1 to
// 16) is the number of threads that read folders, the walking thread included. Every way walks in
// pre-order on the walking thread, skips "." and "..", counts every entry below FOLDER, enters no
// reparse point, writes nothing but the count on standard output, and answers exit code 0. With
// more than one thread, the other threads read the folders found and not yet read, the most
// recently found first, and the walk takes each folder's listing when it gets there, reading it
// itself when no thread has started it. Exit code 1 when FOLDER cannot be read or the arguments
// are wrong.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/windows_header.h"
#include "scanner/platform/nt_calls_win32.h"

namespace {

enum class Way { ansi, wide, ntRelative, ntFullPath };

struct Folder {
    Folder* parent = nullptr;
    // The folder's full path for the ways that open by path (ANSI bytes in ansiPath), its name
    // under the parent for the relative opens.
    std::string ansiPath;
    std::wstring widePath;
    std::wstring name;
    // The relative opens keep a folder's handle open until every folder below it is open: one
    // count for its own listing and one for each subfolder.
    HANDLE handle = nullptr;
    LONG opensPending = 0;
    uint64_t entries = 0;
    std::vector<Folder*> subfolders;
    enum State { found, reading, read } state = found;
};

struct Walk {
    Way way;
    ULONG bufferSize;
    // Every folder lives until the walk ends, so a finished folder may still be on the stack.
    std::vector<std::unique_ptr<Folder>> folders;
    CRITICAL_SECTION guard;
    CONDITION_VARIABLE changed;
    std::vector<Folder*> toRead;
    bool ended = false;
};

bool isDotOrDotDot(const wchar_t* name, size_t length) {
    return name[0] == L'.' && (length == 1 || (length == 2 && name[1] == L'.'));
}

bool isDotOrDotDot(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

bool entersFolder(DWORD attributes) {
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// Called with the guard held when threads share the walk.
Folder* newSubfolder(Walk& walk, Folder& parent) {
    walk.folders.push_back(std::make_unique<Folder>());
    Folder* folder = walk.folders.back().get();
    folder->parent = &parent;
    parent.subfolders.push_back(folder);
    return folder;
}

void releaseOpen(Folder& folder) {
    if (InterlockedDecrement(&folder.opensPending) == 0) nt::close(folder.handle);
}

// The listing of one folder: its entry count and its subfolders, found in the listing's order.
// The subfolders are kept apart in found and added to the walk under its guard.
struct Found {
    uint64_t entries = 0;
    std::vector<std::string> ansiNames;
    std::vector<std::wstring> wideNames;
};

void listBySearchA(const Folder& folder, Found& found) {
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileExA((folder.ansiPath + "\\*").c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch,
                                     nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        if (isDotOrDotDot(entry.cFileName)) continue;
        ++found.entries;
        if (entersFolder(entry.dwFileAttributes)) found.ansiNames.push_back(entry.cFileName);
    } while (FindNextFileA(search, &entry));
    FindClose(search);
}

void listBySearchW(const Folder& folder, Found& found) {
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileExW((folder.widePath + L"\\*").c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch,
                                     nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        const size_t length = wcslen(entry.cFileName);
        if (isDotOrDotDot(entry.cFileName, length)) continue;
        ++found.entries;
        if (entersFolder(entry.dwFileAttributes)) found.wideNames.push_back(entry.cFileName);
    } while (FindNextFileW(search, &entry));
    FindClose(search);
}

// Opens the folder, by its name under the parent's handle or by its full NT path, and lists it
// into the reading thread's buffer until the NT layer answers that no entry is left.
void listByNt(const Walk& walk, Folder& folder, std::vector<unsigned char>& buffer, Found& found) {
    const bool relative = walk.way == Way::ntRelative && folder.parent;
    std::wstring text = relative ? folder.name : L"\\??\\" + folder.widePath;
    nt::UnicodeString name{USHORT(text.size() * 2), USHORT(text.size() * 2), &text[0]};
    nt::ObjectAttributes object{sizeof object, relative ? folder.parent->handle : nullptr, &name,
                                nt::objectCaseInsensitive, nullptr, nullptr};
    nt::IoStatus io{};
    HANDLE handle = nullptr;
    const LONG opened = nt::openFile(&handle, nt::listFolderAccess, &object, &io, nt::shareAll, nt::openFolderOptions);
    if (relative) releaseOpen(*folder.parent);
    if (opened < 0) return;
    for (;;) {
        const LONG status = nt::queryDirectoryFile(handle, nullptr, nullptr, nullptr, &io, buffer.data(),
                                                   walk.bufferSize, nt::fileDirectoryInformation, FALSE, nullptr, FALSE);
        if (status < 0 || status == nt::statusNoMoreFiles) break;
        for (ULONG offset = 0;;) {
            const auto* record = reinterpret_cast<const nt::DirectoryRecord*>(buffer.data() + offset);
            const size_t length = record->fileNameLength / 2;
            if (!isDotOrDotDot(record->fileName, length)) {
                ++found.entries;
                if (entersFolder(record->fileAttributes)) found.wideNames.emplace_back(record->fileName, length);
            }
            if (record->nextEntryOffset == 0) break;
            offset += record->nextEntryOffset;
        }
    }
    if (walk.way == Way::ntRelative) {
        folder.handle = handle;
        folder.opensPending = LONG(found.wideNames.size()) + 1;
    } else {
        nt::close(handle);
    }
}

// Reads the folder and records what it found; shared is set when other threads take part. The
// buffer is the reading thread's own, of the walk's size.
void readFolder(Walk& walk, Folder& folder, std::vector<unsigned char>& buffer, bool shared) {
    Found found;
    switch (walk.way) {
    case Way::ansi:
        listBySearchA(folder, found);
        break;
    case Way::wide:
        listBySearchW(folder, found);
        break;
    case Way::ntRelative:
    case Way::ntFullPath:
        listByNt(walk, folder, buffer, found);
        break;
    }
    if (shared) EnterCriticalSection(&walk.guard);
    folder.entries = found.entries;
    for (const std::string& name : found.ansiNames) newSubfolder(walk, folder)->ansiPath = folder.ansiPath + "\\" + name;
    for (const std::wstring& name : found.wideNames) {
        Folder* subfolder = newSubfolder(walk, folder);
        subfolder->name = name;
        subfolder->widePath = folder.widePath + L"\\" + name;
    }
    folder.state = Folder::read;
    if (shared) {
        // The first subfolder on top: the one that the walk needs first.
        for (size_t i = folder.subfolders.size(); i-- > 0;) walk.toRead.push_back(folder.subfolders[i]);
        WakeAllConditionVariable(&walk.changed);
        LeaveCriticalSection(&walk.guard);
    }
    // A folder whose listing failed, or that has no subfolder, holds no open for anyone.
    if (walk.way == Way::ntRelative && folder.handle) releaseOpen(folder);
}

uint64_t walkOnOneThread(Walk& walk, Folder& folder, std::vector<unsigned char>& buffer) {
    readFolder(walk, folder, buffer, false);
    uint64_t count = folder.entries;
    for (Folder* subfolder : folder.subfolders) count += walkOnOneThread(walk, *subfolder, buffer);
    return count;
}

DWORD WINAPI readAhead(void* context) {
    Walk& walk = *static_cast<Walk*>(context);
    std::vector<unsigned char> buffer(walk.bufferSize);
    EnterCriticalSection(&walk.guard);
    for (;;) {
        while (walk.toRead.empty() && !walk.ended) SleepConditionVariableCS(&walk.changed, &walk.guard, INFINITE);
        if (walk.ended) break;
        Folder* folder = walk.toRead.back();
        walk.toRead.pop_back();
        if (folder->state != Folder::found) continue;
        folder->state = Folder::reading;
        LeaveCriticalSection(&walk.guard);
        readFolder(walk, *folder, buffer, true);
        EnterCriticalSection(&walk.guard);
    }
    LeaveCriticalSection(&walk.guard);
    return 0;
}

uint64_t walkWithHelpers(Walk& walk, Folder& folder, std::vector<unsigned char>& buffer) {
    EnterCriticalSection(&walk.guard);
    if (folder.state == Folder::found) {
        folder.state = Folder::reading;
        LeaveCriticalSection(&walk.guard);
        readFolder(walk, folder, buffer, true);
        EnterCriticalSection(&walk.guard);
    }
    while (folder.state != Folder::read) SleepConditionVariableCS(&walk.changed, &walk.guard, INFINITE);
    LeaveCriticalSection(&walk.guard);
    uint64_t count = folder.entries;
    for (Folder* subfolder : folder.subfolders) count += walkWithHelpers(walk, *subfolder, buffer);
    return count;
}

bool wayOf(const char* text, Walk& walk) {
    const struct {
        const char* name;
        Way way;
        ULONG bufferSize;
    } ways[] = {{"ansi", Way::ansi, 0},
                {"wide", Way::wide, 0},
                {"nt64", Way::ntRelative, 64 * 1024},
                {"nt256", Way::ntRelative, 256 * 1024},
                {"ntpath256", Way::ntFullPath, 256 * 1024}};
    for (const auto& candidate : ways) {
        if (std::strcmp(text, candidate.name) != 0) continue;
        walk.way = candidate.way;
        walk.bufferSize = candidate.bufferSize;
        return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    Walk walk;
    const int threads = argc == 4 ? std::atoi(argv[2]) : 0;
    if (argc != 4 || !wayOf(argv[1], walk) || threads < 1 || threads > 16) {
        std::fputs("usage: tree_ways ansi|wide|nt64|nt256|ntpath256 THREADS FOLDER\n", stderr);
        return 1;
    }
    if (!nt::openFile || !nt::queryDirectoryFile || !nt::close) return 1;
    Folder root;
    wchar_t fullPath[MAX_PATH];
    char ansiFullPath[MAX_PATH];
    if (!GetFullPathNameA(argv[3], MAX_PATH, ansiFullPath, nullptr) ||
        !MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, ansiFullPath, -1, fullPath, MAX_PATH))
        return 1;
    root.ansiPath = ansiFullPath;
    root.widePath = fullPath;
    if (GetFileAttributesW(fullPath) == INVALID_FILE_ATTRIBUTES) return 1;

    std::vector<unsigned char> buffer(walk.bufferSize);
    uint64_t count = 0;
    if (threads == 1) {
        count = walkOnOneThread(walk, root, buffer);
    } else {
        InitializeCriticalSection(&walk.guard);
        InitializeConditionVariable(&walk.changed);
        std::vector<HANDLE> helpers;
        for (int i = 1; i < threads; ++i) helpers.push_back(CreateThread(nullptr, 0, readAhead, &walk, 0, nullptr));
        count = walkWithHelpers(walk, root, buffer);
        EnterCriticalSection(&walk.guard);
        walk.ended = true;
        WakeAllConditionVariable(&walk.changed);
        LeaveCriticalSection(&walk.guard);
        for (HANDLE helper : helpers) {
            WaitForSingleObject(helper, INFINITE);
            CloseHandle(helper);
        }
    }
    std::printf("%llu\n", static_cast<unsigned long long>(count));
    return 0;
}
