// Reading folders ahead of a tree walk on helper threads, in the order the walk will enter them.
#include "scanner/core/read_ahead.h"

#include <cstring>
#include <new>

#include "common/text_limits.h"
#include "scanner/core/heap.h"
#include "scanner/core/walk_ahead.h"

namespace {

// A folder buffer's way: free (the scan's thread may ask for a folder with it), asked (in the
// queue), reading (a helper has it) and read (the result waits for the walk).
enum class SlotState : uint8_t { free, asked, reading, read };

struct ReadSlot {
    SlotState state;
    FolderRead result;
    FolderEntries entries;
    char searchText[searchTextBufferSize];
};

// A folder the walk will enter, foreseen from a listing it took: its path in the foreseen paths'
// bytes, and the buffer it was asked for with (noSlot until it is).
constexpr uint32_t noSlot = UINT32_MAX;
struct Foreseen {
    uint32_t pathOffset;
    uint32_t length;
    uint32_t slot;
};

}  // namespace

struct ReadAhead {
    Heap* heap;
    Platform* platform;
    const StringList* skipFolders;
    HelperThreads threads;

    // Shared with the helpers, under the guard: the slots' states and results, and the queue of
    // asked slots in the order they were asked for.
    ReadSlot slots[readAheadFolders];
    uint32_t queue[readAheadFolders];
    uint32_t queueHead;
    uint32_t queueCount;

    // The scan's thread's own: the free slots, and the foreseen folders, the next one to enter
    // last, with their paths in a stack of bytes in the same order.
    uint32_t freeSlots[readAheadFolders];
    uint32_t freeCount;
    Foreseen* foreseen;
    uint32_t foreseenCount;
    uint32_t foreseenCapacity;
    char* paths;
    size_t pathsUsed;
    size_t pathsCapacity;
    // The records of a listing's folders to enter, while foreseeFolders turns them around.
    uint32_t* folderRecords;
    uint32_t folderRecordCapacity;
};

namespace {

void helperLoop(void* context) {
    ReadAhead& readAhead = *static_cast<ReadAhead*>(context);
    Platform& platform = *readAhead.platform;
    platform.enterGuard(readAhead.threads.guard);
    for (;;) {
        while (!readAhead.threads.stop.load() && readAhead.queueCount == 0)
            platform.waitInGuard(readAhead.threads.guard);
        if (readAhead.threads.stop.load()) break;
        ReadSlot& slot = readAhead.slots[readAhead.queue[readAhead.queueHead]];
        readAhead.queueHead = (readAhead.queueHead + 1) % readAheadFolders;
        --readAhead.queueCount;
        slot.state = SlotState::reading;
        platform.leaveGuard(readAhead.threads.guard);
        slot.entries.used = 0;
        FolderRead result = platform.listFolder(slot.searchText, slot.entries);
        platform.enterGuard(readAhead.threads.guard);
        slot.result = result;
        slot.state = SlotState::read;
        platform.wakeAllInGuard(readAhead.threads.guard);
    }
    platform.leaveGuard(readAhead.threads.guard);
}

// Grows a block of the run's heap to hold at least needed items of itemSize, doubling.
void* grown(Heap& heap, void* block, uint32_t& capacity, size_t needed, size_t itemSize) {
    size_t size = capacity ? capacity : 64;
    while (size < needed) size *= 2;
    void* bigger = reallocateZeroed(heap, block, size * itemSize);
    capacity = uint32_t(size);
    return bigger;
}

// Asks for the folder whose path is path (length bytes) with a free slot; noSlot without one.
// The queue is told at once.
uint32_t askFor(ReadAhead& readAhead, const char* path, uint32_t length) {
    if (readAhead.freeCount == 0) return noSlot;
    uint32_t index = readAhead.freeSlots[--readAhead.freeCount];
    ReadSlot& slot = readAhead.slots[index];
    std::memcpy(slot.searchText, path, length);
    std::memcpy(slot.searchText + length, folderSearchSuffix, sizeof folderSearchSuffix);
    Platform& platform = *readAhead.platform;
    platform.enterGuard(readAhead.threads.guard);
    slot.state = SlotState::asked;
    readAhead.queue[(readAhead.queueHead + readAhead.queueCount) % readAheadFolders] = index;
    ++readAhead.queueCount;
    platform.wakeAllInGuard(readAhead.threads.guard);
    platform.leaveGuard(readAhead.threads.guard);
    return index;
}

// Asks for the foreseen folders that the walk enters first and that are not asked for yet, as
// long as slots are free. The ones asked for lie among the first readAheadFolders looked at.
void askForForeseen(ReadAhead& readAhead) {
    uint32_t looked = 0;
    for (uint32_t i = readAhead.foreseenCount; i > 0 && readAhead.freeCount > 0 && looked < 2 * readAheadFolders;
         --i, ++looked) {
        Foreseen& folder = readAhead.foreseen[i - 1];
        if (folder.slot != noSlot) continue;
        folder.slot = askFor(readAhead, readAhead.paths + folder.pathOffset, folder.length);
    }
}

void freeSlot(ReadAhead& readAhead, uint32_t index) {
    Platform& platform = *readAhead.platform;
    platform.enterGuard(readAhead.threads.guard);
    readAhead.slots[index].state = SlotState::free;
    platform.leaveGuard(readAhead.threads.guard);
    readAhead.freeSlots[readAhead.freeCount++] = index;
}

void freeReadAhead(Heap& heap, ReadAhead* readAhead) {
    for (ReadSlot& slot : readAhead->slots) {
        if (slot.entries.bytes) release(heap, slot.entries.bytes);
    }
    if (readAhead->foreseen) release(heap, readAhead->foreseen);
    if (readAhead->paths) release(heap, readAhead->paths);
    if (readAhead->folderRecords) release(heap, readAhead->folderRecords);
    endHelperThreads(readAhead->threads);
    readAhead->~ReadAhead();
    release(heap, readAhead);
}

}  // namespace

uint32_t readAheadHelpersFor(uint32_t processors) {
    if (processors <= 1) return 0;
    return processors - 1 < machineReadAheadHelpers ? processors - 1 : machineReadAheadHelpers;
}

ReadAhead* startReadAhead(ScanContext& scan, const StringList& skipFolders) {
    if (scan.readAheadHelpers == 0 || scan.cache || scan.readAhead) return nullptr;
    Platform& platform = scan.platform;
    void* room = allocateZeroed(scan.heap, sizeof(ReadAhead));
    auto* readAhead = new (room) ReadAhead;
    readAhead->heap = &scan.heap;
    readAhead->platform = &platform;
    readAhead->skipFolders = &skipFolders;
    for (uint32_t i = 0; i < readAheadFolders; ++i) {
        ReadSlot& slot = readAhead->slots[i];
        slot.entries.bytes = static_cast<char*>(allocateZeroed(scan.heap, readAheadFolderBytes));
        slot.entries.capacity = readAheadFolderBytes;
        slot.entries.stop = &readAhead->threads.stop;
        readAhead->freeSlots[readAheadFolders - 1 - i] = i;
    }
    readAhead->freeCount = readAheadFolders;
    startHelperThreads(readAhead->threads, platform, scan.readAheadHelpers, helperLoop, readAhead);
    if (readAhead->threads.count == 0) {
        // Without a helper the walk runs on its own thread, as it always could.
        freeReadAhead(scan.heap, readAhead);
        return nullptr;
    }
    scan.readAhead = readAhead;
    return readAhead;
}

void stopReadAhead(ScanContext& scan) {
    if (scan.readAhead) stopHelperThreads(scan.readAhead->threads);
}

void endReadAhead(ScanContext& scan) {
    ReadAhead* readAhead = scan.readAhead;
    if (!readAhead) return;
    stopHelperThreads(readAhead->threads);
    scan.readAhead = nullptr;
    freeReadAhead(scan.heap, readAhead);
}

bool takeListing(ReadAhead& readAhead, const char* path, uint32_t length, TakenListing& taken) {
    if (readAhead.threads.count == 0) return false;
    uint32_t index = noSlot;
    bool foreseen = false;
    if (readAhead.foreseenCount > 0) {
        const Foreseen& next = readAhead.foreseen[readAhead.foreseenCount - 1];
        foreseen = next.length == length && std::memcmp(readAhead.paths + next.pathOffset, path, length) == 0;
        if (foreseen) {
            index = next.slot;
            readAhead.pathsUsed = next.pathOffset;
            --readAhead.foreseenCount;
        }
    }
    // A folder the walk enters without having foreseen it, or before its turn came, takes a slot
    // now; the walk then reads it itself below.
    if (index == noSlot) index = askFor(readAhead, path, length);
    if (index == noSlot) return false;
    Platform& platform = *readAhead.platform;
    ReadSlot& slot = readAhead.slots[index];
    platform.enterGuard(readAhead.threads.guard);
    if (slot.state == SlotState::asked) {
        // No helper has begun it: waiting would only add a hand-over to the read. It leaves the
        // queue, which keeps the other asked folders in their order.
        uint32_t at = 0;
        while (readAhead.queue[(readAhead.queueHead + at) % readAheadFolders] != index) ++at;
        for (; at + 1 < readAhead.queueCount; ++at)
            readAhead.queue[(readAhead.queueHead + at) % readAheadFolders] =
                readAhead.queue[(readAhead.queueHead + at + 1) % readAheadFolders];
        --readAhead.queueCount;
        slot.state = SlotState::reading;
        platform.leaveGuard(readAhead.threads.guard);
        slot.entries.used = 0;
        slot.result = platform.listFolder(slot.searchText, slot.entries);
        platform.enterGuard(readAhead.threads.guard);
        slot.state = SlotState::read;
    }
    while (slot.state != SlotState::read) platform.waitInGuard(readAhead.threads.guard);
    platform.leaveGuard(readAhead.threads.guard);
    // Read slots are the scan's thread's until it frees them; the copy needs no guard, and an
    // allocation that ends the run must not be made inside one.
    bool usable = slot.result == FolderRead::notStarted || slot.result == FolderRead::complete ||
                  slot.result == FolderRead::cutShort;
    if (usable) {
        taken.used = slot.entries.used;
        taken.heap = readAhead.heap;
        taken.bytes = static_cast<char*>(allocateZeroed(*readAhead.heap, taken.used ? taken.used : 1));
        std::memcpy(taken.bytes, slot.entries.bytes, taken.used);
    }
    freeSlot(readAhead, index);
    // A taken listing frees its slot for its own first folder, which foreseeFolders asks for;
    // one the walk lists itself frees it for the next foreseen folder.
    if (!usable) askForForeseen(readAhead);
    return usable;
}

void foreseeFolders(ReadAhead& readAhead, const char* path, uint32_t length, const TakenListing& taken) {
    Heap& heap = *readAhead.heap;
    Platform& platform = *readAhead.platform;
    const StringList& skipFolders = *readAhead.skipFolders;
    char full[textBufferSize];
    std::memcpy(full, path, length);
    uint32_t found = 0;
    for (uint32_t at = 0; at < taken.used;) {
        ListedRecord record = listedRecordAt(taken.bytes, at);
        uint32_t here = at;
        at = record.next;
        if (record.kind != listedEntry ||
            !walkWillEnter(platform, skipFolders, full, length, record.text, record.length, record.attributes))
            continue;
        if (found == readAhead.folderRecordCapacity)
            readAhead.folderRecords = static_cast<uint32_t*>(
                grown(heap, readAhead.folderRecords, readAhead.folderRecordCapacity, found + 1, sizeof(uint32_t)));
        readAhead.folderRecords[found++] = here;
    }
    // The first of them is entered first: it goes last, where the next folder is.
    for (uint32_t i = found; i > 0; --i) {
        ListedRecord record = listedRecordAt(taken.bytes, readAhead.folderRecords[i - 1]);
        uint32_t fullLength = length + 1 + record.length;
        if (readAhead.foreseenCount == readAhead.foreseenCapacity)
            readAhead.foreseen = static_cast<Foreseen*>(grown(heap, readAhead.foreseen, readAhead.foreseenCapacity,
                                                              size_t(readAhead.foreseenCount) + 1, sizeof(Foreseen)));
        if (readAhead.pathsCapacity - readAhead.pathsUsed < fullLength) {
            size_t size = readAhead.pathsCapacity ? readAhead.pathsCapacity : 64 * 1024;
            while (size - readAhead.pathsUsed < fullLength) size *= 2;
            readAhead.paths = static_cast<char*>(reallocateZeroed(heap, readAhead.paths, size));
            readAhead.pathsCapacity = size;
        }
        char* at = readAhead.paths + readAhead.pathsUsed;
        std::memcpy(at, path, length);
        at[length] = '\\';
        std::memcpy(at + length + 1, record.text, record.length);
        readAhead.foreseen[readAhead.foreseenCount++] = Foreseen{uint32_t(readAhead.pathsUsed), fullLength, noSlot};
        readAhead.pathsUsed += fullLength;
    }
    askForForeseen(readAhead);
}
