// Whole-folder reads and helper threads on Win32.
//
// A helper reads with the same exact-name search as the walk (FindFirstFileExW on the folder's
// full path, the large-fetch flag, names converted on the helper), so a folder read ahead gives
// the very entries, in the very order, that the walk's own search would. Under Wine most of a
// folder's cost is the crossing to Wine's server, and several threads cross at once: with three
// or four threads this search lists a tree in about half the time of one. Relative opens below
// the parent's handle (NtOpenFile and NtQueryDirectoryFile) measured slower on several threads.
#include "scanner/platform/folder_reader_win32.h"

#include <cstring>

#include "common/text_limits.h"
#include "common/windows_header.h"
#include "scanner/platform/exact_names_win32.h"
#include "scanner/platform/nt_paths_win32.h"

namespace {

struct Reading {
    FolderEntries* into;
    bool overflow;
};

bool recordLeftOut(void* context, const char* line) {
    auto& reading = *static_cast<Reading*>(context);
    uint32_t length = uint32_t(lstrlenA(line));
    if (!appendListedRecord(*reading.into, listedNote, 0, line, length)) reading.overflow = true;
    return !reading.overflow;
}

bool recordEntry(Reading& reading, const char* name, uint32_t attributes) {
    if (!appendListedRecord(*reading.into, listedEntry, attributes, name, uint32_t(lstrlenA(name))))
        reading.overflow = true;
    return !reading.overflow;
}

struct Guard {
    CRITICAL_SECTION section;
    CONDITION_VARIABLE changed;
};

struct HelperStart {
    HelperWork work;
    void* context;
};

DWORD WINAPI helperThread(void* parameter) {
    HelperStart start = *static_cast<HelperStart*>(parameter);
    HeapFree(GetProcessHeap(), 0, parameter);
    start.work(start.context);
    return 0;
}

}  // namespace

namespace {

FolderRead readBySearch(const char* searchText, FolderEntries& into) {
    into.used = 0;
    Reading reading{&into, false};
    const char* name = nullptr;
    uint32_t attributes = 0;
    ExactSearch* search = startExactSearch(searchText, name, attributes, recordLeftOut, &reading);
    if (!search) return reading.overflow ? FolderRead::tooLarge : FolderRead::notStarted;
    FolderRead result = FolderRead::cutShort;
    for (;;) {
        if (into.stop && into.stop->load(std::memory_order_relaxed)) {
            result = FolderRead::stopped;
            break;
        }
        if (!recordEntry(reading, name, attributes)) break;
        if (!nextExactEntry(search, name, attributes)) {
            result = exactSearchComplete(search) ? FolderRead::complete : FolderRead::cutShort;
            break;
        }
    }
    endExactSearch(search);
    if (reading.overflow) return FolderRead::tooLarge;
    return result;
}

// The length of the folder that a search for all of its entries names ("folder\*.*" or
// "folder\*"), with its last "\", so that the folder's path is made full as the search's own
// would be (a path that ends in a separator keeps its trailing blanks); 0 for any other search.
size_t folderOfWholeSearch(const char* searchText) {
    const size_t length = std::strlen(searchText);
    if (length >= 4 && std::strcmp(searchText + length - 4, "\\*.*") == 0) return length - 3;
    if (length >= 2 && std::strcmp(searchText + length - 2, "\\*") == 0) return length - 1;
    return 0;
}

constexpr uint32_t ntBlockSize = 64 * 1024;

enum class NtRead { done, needsSearch };

// Reads the folder in large blocks of the NT layer, as long as every name converts exactly; a
// folder with a name that does not is for the exact search, which decides what it gives.
NtRead readByNtBlocks(win32::NtFolder folder, void* block, FolderEntries& into, FolderRead& result) {
    uint32_t entries = 0;
    for (;;) {
        const win32::NtBlock read = win32::readNtBlock(folder, block, ntBlockSize);
        if (read != win32::NtBlock::entries) {
            // No entry at all is the search's "none found", as for an empty drive root.
            if (entries == 0) result = FolderRead::notStarted;
            else result = read == win32::NtBlock::noneLeft ? FolderRead::complete : FolderRead::cutShort;
            return NtRead::done;
        }
        for (uint32_t at = 0;;) {
            const win32::NtEntry entry = win32::ntEntryAt(block, at);
            if (into.stop && into.stop->load(std::memory_order_relaxed)) {
                result = FolderRead::stopped;
                return NtRead::done;
            }
            wchar_t wide[MAX_PATH];
            char name[2 * MAX_PATH];
            if (entry.nameUnits >= MAX_PATH) return NtRead::needsSearch;
            std::memcpy(wide, entry.name, entry.nameUnits * sizeof(wchar_t));
            wide[entry.nameUnits] = L'\0';
            if (!exactAnsi(wide, name, sizeof name)) return NtRead::needsSearch;
            if (!appendListedRecord(into, listedEntry, entry.attributes, name, uint32_t(std::strlen(name)))) {
                result = FolderRead::tooLarge;
                return NtRead::done;
            }
            ++entries;
            if (entry.next == 0) break;
            at = entry.next;
        }
    }
}

}  // namespace

FolderRead readWholeFolder(const char* searchText, FolderEntries& into) {
    const size_t folderLength = folderOfWholeSearch(searchText);
    if (folderLength == 0) return readBySearch(searchText, into);
    char folderText[searchTextBufferSize];
    std::memcpy(folderText, searchText, folderLength);
    folderText[folderLength] = '\0';
    win32::NtFolder folder = win32::openNtFolder(folderText);
    void* block = folder ? HeapAlloc(GetProcessHeap(), 0, ntBlockSize) : nullptr;
    NtRead read = NtRead::needsSearch;
    FolderRead result = FolderRead::notStarted;
    into.used = 0;
    if (block) read = readByNtBlocks(folder, block, into, result);
    if (block) HeapFree(GetProcessHeap(), 0, block);
    if (folder) win32::closeNtFolder(folder);
    return read == NtRead::done ? result : readBySearch(searchText, into);
}

uint32_t processorsOfProcess() {
    DWORD_PTR process = 0, system = 0;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system) || process == 0) return 1;
    uint32_t count = 0;
    for (; process; process &= process - 1) ++count;
    return count;
}

HelperToken startHelperThread(HelperWork work, void* context) {
    auto* start = static_cast<HelperStart*>(HeapAlloc(GetProcessHeap(), 0, sizeof(HelperStart)));
    if (!start) return nullptr;
    start->work = work;
    start->context = context;
    // A helper needs little stack: its buffers are on the heap.
    HANDLE thread = CreateThread(nullptr, 256 * 1024, helperThread, start, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (!thread) {
        HeapFree(GetProcessHeap(), 0, start);
        return nullptr;
    }
    return thread;
}

void joinHelperThread(HelperToken helper) {
    WaitForSingleObject(static_cast<HANDLE>(helper), INFINITE);
    CloseHandle(static_cast<HANDLE>(helper));
}

GuardToken makeWin32Guard() {
    auto* guard = static_cast<Guard*>(HeapAlloc(GetProcessHeap(), 0, sizeof(Guard)));
    if (!guard) return nullptr;
    InitializeCriticalSection(&guard->section);
    InitializeConditionVariable(&guard->changed);
    return guard;
}

void dropWin32Guard(GuardToken token) {
    auto* guard = static_cast<Guard*>(token);
    DeleteCriticalSection(&guard->section);
    HeapFree(GetProcessHeap(), 0, guard);
}

void enterWin32Guard(GuardToken token) { EnterCriticalSection(&static_cast<Guard*>(token)->section); }
void leaveWin32Guard(GuardToken token) { LeaveCriticalSection(&static_cast<Guard*>(token)->section); }

void waitInWin32Guard(GuardToken token) {
    auto* guard = static_cast<Guard*>(token);
    SleepConditionVariableCS(&guard->changed, &guard->section, INFINITE);
}

void wakeAllInWin32Guard(GuardToken token) { WakeAllConditionVariable(&static_cast<Guard*>(token)->changed); }
