// Folder states read ahead of a tree walk that the listing cache serves, on helper threads.
#include "scanner/core/folder_state_ahead.h"

#include <cstring>
#include <new>

#include "common/text_limits.h"
#include "scanner/core/heap.h"
#include "scanner/core/listing_cache.h"
#include "scanner/core/listing_file.h"
#include "scanner/core/listing_index.h"
#include "scanner/core/walk_ahead.h"
#include "scanner/core/walk_rule.h"

namespace {

// A foreseen folder's way: waiting for a helper (or the walk), being read by a helper, read.
enum class StatePhase : uint8_t { waiting, reading, read };

// A folder the walk will enter: its path in the paths' bytes, and what a helper read of it. The
// ticket tells a helper whose folder was forgotten while it read that its result goes nowhere.
struct ForeseenState {
    uint64_t ticket;
    uint32_t pathOffset;
    uint32_t length;
    StatePhase phase;
    // The folders below it are foreseen too, from its stored listing: those behind it down to
    // belowMark, the walk's next ones once it has entered this one.
    bool belowForeseen;
    uint32_t belowMark;
    FolderStateRead read;
};

// A folder planned to be foreseen, before it goes among the foreseen ones: its path in the
// planned paths, and how many planned folders behind it are below it.
struct PlannedFolder {
    size_t pathOffset;
    uint32_t length;
    uint32_t below;
    bool belowForeseen;
};

}  // namespace

FolderStateRead readFolderState(Platform& platform, const char* itself) {
    FolderStateRead read;
    read.takenAt = platform.systemTime();
    read.stateRead = platform.folderState(itself, read.state) != 0;
    if (!read.stateRead) read.state = FolderState{};
    return read;
}

struct StateAhead {
    Heap* heap;
    Platform* platform;
    const StringList* skipFolders;
    // The old cache's listings, that foresee the folders below those of a reused listing.
    const ListingIndex* oldListings;
    HelperThreads threads;

    // The foreseen folders, the next one the walk enters last, with their paths in a stack of
    // bytes in the same order. The scan's thread alone changes them, under the guard; the helpers
    // look at them and set the phases and results of those they read under the guard only.
    ForeseenState* foreseen;
    uint32_t foreseenCount;
    uint32_t foreseenCapacity;
    char* paths;
    size_t pathsUsed;
    size_t pathsCapacity;
    uint64_t nextTicket;

    // The scan's thread's own: the folders that foreseeStoredFolders plans in the walk's order,
    // and their paths, before they are turned around among the foreseen ones.
    PlannedFolder* planned;
    uint32_t plannedCount;
    uint32_t plannedCapacity;
    char* plannedPaths;
    size_t plannedPathsUsed;
    size_t plannedPathsCapacity;
};

namespace {

constexpr uint32_t noFolder = UINT32_MAX;

// The waiting folder nearest to the walk among the next stateAheadFolders, under the guard.
uint32_t nearestWaiting(const StateAhead& ahead) {
    uint32_t lowest = ahead.foreseenCount > stateAheadFolders ? ahead.foreseenCount - stateAheadFolders : 0;
    for (uint32_t i = ahead.foreseenCount; i > lowest; --i) {
        if (ahead.foreseen[i - 1].phase == StatePhase::waiting) return i - 1;
    }
    return noFolder;
}

void helperLoop(void* context) {
    StateAhead& ahead = *static_cast<StateAhead*>(context);
    Platform& platform = *ahead.platform;
    GuardToken guard = ahead.threads.guard;
    char itself[textBufferSize];
    platform.enterGuard(guard);
    for (;;) {
        uint32_t index = noFolder;
        while (!ahead.threads.stop.load() && (index = nearestWaiting(ahead)) == noFolder) platform.waitInGuard(guard);
        if (ahead.threads.stop.load()) break;
        ForeseenState& folder = ahead.foreseen[index];
        folder.phase = StatePhase::reading;
        uint64_t ticket = folder.ticket;
        // The paths can move while the state is read; the helper reads its own copy. A foreseen
        // folder is inside another, so its path is the folder itself, never a drive's root.
        std::memcpy(itself, ahead.paths + folder.pathOffset, folder.length);
        itself[folder.length] = '\0';
        platform.leaveGuard(guard);
        FolderStateRead read = readFolderState(platform, itself);
        platform.enterGuard(guard);
        if (index < ahead.foreseenCount && ahead.foreseen[index].ticket == ticket) {
            ahead.foreseen[index].read = read;
            ahead.foreseen[index].phase = StatePhase::read;
        }
    }
    platform.leaveGuard(guard);
}

// The capacity, doubled from capacity, that holds needed items.
size_t grownCapacity(size_t capacity, size_t needed) {
    size_t size = capacity ? capacity : 256;
    while (size < needed) size *= 2;
    return size;
}

void freeStateAhead(Heap& heap, StateAhead* ahead) {
    endHelperThreads(ahead->threads);
    if (ahead->foreseen) release(heap, ahead->foreseen);
    if (ahead->paths) release(heap, ahead->paths);
    if (ahead->planned) release(heap, ahead->planned);
    if (ahead->plannedPaths) release(heap, ahead->plannedPaths);
    ahead->~StateAhead();
    release(heap, ahead);
}

}  // namespace

StateAhead* startStateAhead(ScanContext& scan, const StringList& skipFolders) {
    if (scan.readAheadHelpers == 0 || !scan.cache || scan.stateAhead) return nullptr;
    void* room = allocateZeroed(scan.heap, sizeof(StateAhead));
    auto* ahead = new (room) StateAhead;
    ahead->heap = &scan.heap;
    ahead->platform = &scan.platform;
    ahead->skipFolders = &skipFolders;
    ahead->oldListings = oldListings(*scan.cache);
    if (startHelperThreads(ahead->threads, scan.platform, scan.readAheadHelpers, helperLoop, ahead) == 0) {
        // Without a helper the walk reads every state itself, as it always could.
        freeStateAhead(scan.heap, ahead);
        return nullptr;
    }
    scan.stateAhead = ahead;
    return ahead;
}

void stopStateAhead(ScanContext& scan) {
    if (scan.stateAhead) stopHelperThreads(scan.stateAhead->threads);
}

void endStateAhead(ScanContext& scan) {
    StateAhead* ahead = scan.stateAhead;
    if (!ahead) return;
    scan.stateAhead = nullptr;
    freeStateAhead(scan.heap, ahead);
}

bool takeFolderState(StateAhead& ahead, const char* path, uint32_t length, FolderStateRead& read,
                     ForeseenBelow& below) {
    below = ForeseenBelow{};
    if (ahead.foreseenCount == 0 || ahead.threads.count == 0) return false;
    // Only the scan's thread changes the foreseen paths, so it reads them without the guard.
    const ForeseenState& next = ahead.foreseen[ahead.foreseenCount - 1];
    if (next.length != length || std::memcmp(ahead.paths + next.pathOffset, path, length) != 0) return false;
    Platform& platform = *ahead.platform;
    platform.enterGuard(ahead.threads.guard);
    // A state costs about as much to read as a wait for a helper's hand-over, so the walk takes
    // only a state that is read already and reads any other itself; a helper still reading it
    // finds it gone and gives its result to no one.
    bool taken = next.phase == StatePhase::read;
    if (taken) read = next.read;
    below.foreseen = next.belowForeseen;
    below.mark = next.belowMark;
    ahead.pathsUsed = next.pathOffset;
    --ahead.foreseenCount;
    platform.leaveGuard(ahead.threads.guard);
    return taken;
}

namespace {

// Room for one more planned folder and bytes more of planned paths. The planned paths may move
// then: a planned folder's path is found by its offset.
void roomToPlan(StateAhead& ahead, size_t bytes) {
    if (ahead.plannedCount == ahead.plannedCapacity) {
        size_t capacity = grownCapacity(ahead.plannedCapacity, size_t(ahead.plannedCount) + 1);
        ahead.planned = static_cast<PlannedFolder*>(
            reallocateZeroed(*ahead.heap, ahead.planned, capacity * sizeof(PlannedFolder)));
        ahead.plannedCapacity = uint32_t(capacity);
    }
    if (ahead.plannedPathsUsed + bytes > ahead.plannedPathsCapacity) {
        size_t capacity = grownCapacity(ahead.plannedPathsCapacity, ahead.plannedPathsUsed + bytes);
        ahead.plannedPaths = static_cast<char*>(reallocateZeroed(*ahead.heap, ahead.plannedPaths, capacity));
        ahead.plannedPathsCapacity = capacity;
    }
}

// The next folder of stored that the walk will enter, from the entry at at on (index entries of
// stored are behind it), written as a full path in full behind the path of stored's own folder
// (length bytes): the walk's own rule, and no link (a link the walk looks at when it meets it; a
// stored listing holds none, as a folder that holds one is never kept). Answers the full path's
// length, or 0 when no such folder is left.
uint32_t nextFolderToEnter(StateAhead& ahead, const StoredListing& stored, const char*& at, uint32_t& index,
                           char* full, uint32_t length) {
    while (index < stored.record.entryCount) {
        FoundEntry entry;
        at = decodeEntry(at, entry);
        ++index;
        uint32_t nameLength = uint32_t(std::strlen(entry.name));
        if ((entry.attributes & attributeReparsePoint) || !scanLooksAt(entry.name, length, nameLength)) continue;
        full[length] = '\\';
        std::memcpy(full + length + 1, entry.name, nameLength + 1);
        uint32_t skip = noSkipFolder;
        if (walkEntersFolder(*ahead.platform, *ahead.skipFolders, full, entry.attributes, skip))
            return length + 1 + nameLength;
    }
    return 0;
}

// Plans, in the walk's order, the folders of stored that the walk will enter, stored being the
// listing of the folder planned at pathOffset (length bytes), each followed by the folders that
// its own stored listing plans below it. Below the first level (whole false) a folder's folders
// are planned all or none: none when they are more than budget, which each planned one uses up.
// Answers whether they were planned.
bool planBelow(StateAhead& ahead, size_t pathOffset, uint32_t length, const StoredListing& stored, uint32_t& budget,
               bool whole) {
    char full[textBufferSize];
    std::memcpy(full, ahead.plannedPaths + pathOffset, length);
    const char* at = stored.entries;
    uint32_t index = 0;
    if (!whole) {
        uint32_t count = 0;
        while (nextFolderToEnter(ahead, stored, at, index, full, length) != 0) ++count;
        if (count > budget) return false;
        budget -= count;
        at = stored.entries;
        index = 0;
    }
    for (;;) {
        uint32_t pathLength = nextFolderToEnter(ahead, stored, at, index, full, length);
        if (pathLength == 0) return true;
        roomToPlan(ahead, pathLength);
        uint32_t planned = ahead.plannedCount++;
        size_t plannedAt = ahead.plannedPathsUsed;
        std::memcpy(ahead.plannedPaths + plannedAt, full, pathLength);
        ahead.plannedPathsUsed += pathLength;
        bool belowForeseen = false;
        if (budget > 0) {
            if (const StoredListing* inner = findStoredListing(ahead.oldListings, full, pathLength))
                belowForeseen = planBelow(ahead, plannedAt, pathLength, *inner, budget, false);
        }
        PlannedFolder& folder = ahead.planned[planned];
        folder.pathOffset = plannedAt;
        folder.length = pathLength;
        folder.below = ahead.plannedCount - planned - 1;
        folder.belowForeseen = belowForeseen;
    }
}

}  // namespace

uint32_t foreseeStoredFolders(StateAhead& ahead, const char* path, uint32_t length, const StoredListing& stored) {
    uint32_t mark = ahead.foreseenCount;
    if (ahead.threads.count == 0) return mark;
    ahead.plannedCount = 0;
    ahead.plannedPathsUsed = 0;
    roomToPlan(ahead, length);
    std::memcpy(ahead.plannedPaths, path, length);
    ahead.plannedPathsUsed = length;
    uint32_t budget = stateAheadBelowFolders;
    planBelow(ahead, 0, length, stored, budget, true);
    uint32_t found = ahead.plannedCount;
    if (found == 0) return mark;
    size_t pathBytes = ahead.plannedPathsUsed - length;

    // Room first, outside the guard: an allocation that ends the run is never made inside it,
    // as the end takes it to stop the helpers. Then the move and the new folders in one step
    // under it, so that no result a helper gives meanwhile is left behind in the old block.
    ForeseenState* movedForeseen = nullptr;
    size_t foreseenCapacity = ahead.foreseenCapacity;
    if (size_t(ahead.foreseenCount) + found > foreseenCapacity) {
        foreseenCapacity = grownCapacity(foreseenCapacity, size_t(ahead.foreseenCount) + found);
        movedForeseen =
            static_cast<ForeseenState*>(allocateZeroed(*ahead.heap, foreseenCapacity * sizeof(ForeseenState)));
    }
    char* movedPaths = nullptr;
    size_t pathsCapacity = ahead.pathsCapacity;
    if (ahead.pathsUsed + pathBytes > pathsCapacity) {
        pathsCapacity = grownCapacity(pathsCapacity < 16384 ? 16384 : pathsCapacity, ahead.pathsUsed + pathBytes);
        movedPaths = static_cast<char*>(allocateZeroed(*ahead.heap, pathsCapacity));
    }
    ForeseenState* oldForeseen = movedForeseen ? ahead.foreseen : nullptr;
    char* oldPaths = movedPaths ? ahead.paths : nullptr;

    Platform& platform = *ahead.platform;
    platform.enterGuard(ahead.threads.guard);
    if (movedForeseen) {
        if (ahead.foreseenCount)
            std::memcpy(movedForeseen, ahead.foreseen, ahead.foreseenCount * sizeof(ForeseenState));
        ahead.foreseen = movedForeseen;
        ahead.foreseenCapacity = uint32_t(foreseenCapacity);
    }
    if (movedPaths) {
        if (ahead.pathsUsed) std::memcpy(movedPaths, ahead.paths, ahead.pathsUsed);
        ahead.paths = movedPaths;
        ahead.pathsCapacity = pathsCapacity;
    }
    // The first planned is entered first: it goes last, where the next folder is, and what is
    // planned below a folder goes just behind it.
    for (uint32_t k = found; k > 0; --k) {
        const PlannedFolder& planned = ahead.planned[k - 1];
        std::memcpy(ahead.paths + ahead.pathsUsed, ahead.plannedPaths + planned.pathOffset, planned.length);
        ForeseenState& folder = ahead.foreseen[ahead.foreseenCount++];
        folder = ForeseenState{};
        folder.ticket = ++ahead.nextTicket;
        folder.pathOffset = uint32_t(ahead.pathsUsed);
        folder.length = planned.length;
        folder.phase = StatePhase::waiting;
        folder.belowForeseen = planned.belowForeseen;
        folder.belowMark = ahead.foreseenCount - 1 - planned.below;
        ahead.pathsUsed += planned.length;
    }
    platform.wakeAllInGuard(ahead.threads.guard);
    platform.leaveGuard(ahead.threads.guard);
    if (oldForeseen) release(*ahead.heap, oldForeseen);
    if (oldPaths) release(*ahead.heap, oldPaths);
    return mark;
}

void forgetForeseenStates(StateAhead& ahead, uint32_t mark) {
    if (ahead.foreseenCount <= mark) return;
    Platform& platform = *ahead.platform;
    platform.enterGuard(ahead.threads.guard);
    ahead.pathsUsed = ahead.foreseen[mark].pathOffset;
    ahead.foreseenCount = mark;
    platform.leaveGuard(ahead.threads.guard);
}
