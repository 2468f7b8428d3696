// Whole-folder reads and helper threads on Win32.
//
// A helper reads with the same exact-name search as the walk (FindFirstFileExW on the folder's
// full path, the large-fetch flag, names converted on the helper), so a folder read ahead gives
// the very entries, in the very order, that the walk's own search would. Under Wine most of a
// folder's cost is the crossing to Wine's server, and several threads cross at once. The NT
// layer's own calls gain nothing on it: a reader that opened each folder by its full path with
// NtOpenFile and read it in 64 KiB blocks with NtQueryDirectoryFile made the scan no faster, and
// opens relative to the parent's handle were no faster than opens by path on several threads
// (bench/README.md, "Ways of listing a tree").
#include "scanner/platform/folder_reader_win32.h"

#include "common/windows_header.h"
#include "scanner/platform/exact_names_win32.h"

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

FolderRead readWholeFolder(const char* searchText, FolderEntries& into) {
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
