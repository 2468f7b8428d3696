// Reading folders ahead of a tree walk on helper threads, in the order the walk will enter them.
#include "scanner/core/read_ahead.h"

#include <cstring>
#include <new>

#include "common/text_limits.h"
#include "scanner/core/heap.h"
#include "scanner/core/walk_ahead.h"
#include "scanner/core/walk_rule.h"

namespace {

// The store of read listings is one block cut into pieces, and a listing is a chain of them, so
// that listings of every size share the store's bytes and none is ever allocated on a helper.
constexpr uint32_t storePieceBytes = 512;
constexpr uint32_t storePieces = readAheadStoreBytes / storePieceBytes;
constexpr uint32_t noPiece = UINT32_MAX;
constexpr uint32_t noFolder = UINT32_MAX;

// A known folder's way: known (no one has begun it), reading (a helper has it), read (its listing
// waits in the store), taken (the walk has it, out of the order, and frees it soon), and dropped
// (passed or pushed out while a helper read it: that helper frees it when its read ends).
enum class FolderWay : uint8_t { unused, known, reading, read, taken, dropped };

struct KnownFolder {
    FolderWay way;
    // A helper could not keep its listing: the walk reads it itself when it comes to it.
    bool walkReads;
    FolderRead result;
    uint32_t placeLength;
    unsigned char place[readAheadPlaceBytes];
    uint32_t pathLength;
    char searchText[searchTextBufferSize];
    // A read folder's listing: used bytes in pieces of the store, from firstPiece on.
    uint32_t used;
    uint32_t firstPiece;
};

// One reader of folders, a helper or the walk: the buffer it reads a folder into, and the records
// of the folders in it that the walk will enter, with their positions among its entries.
struct Reader {
    ReadAhead* owner;
    FolderEntries entries;
    uint32_t folderCount;
    uint32_t folderRecords[readAheadKnownFolders];
    uint32_t folderIndexes[readAheadKnownFolders];
    char searchText[searchTextBufferSize];
};

}  // namespace

struct ReadAhead {
    Heap* heap;
    Platform* platform;
    const StringList* skipFolders;
    HelperThreads threads;
    // One reader for each helper, and the walk's own last.
    Reader readers[mostReadAheadHelpers + 1];
    uint32_t walkReader;

    // Under the guard: the known folders, and their order, the latest in the walk's order first and
    // the earliest last, where the walk takes them from.
    KnownFolder folders[readAheadKnownFolders];
    uint32_t freeFolders[readAheadKnownFolders];
    uint32_t freeFolderCount;
    uint32_t order[readAheadKnownFolders];
    uint32_t orderCount;
    // Folders read or being read and not yet taken or freed. A helper may begin a folder when this
    // is readAheadListings, to push a later read one out when it keeps its own; so no more than
    // readAheadListings are ever read and waiting.
    uint32_t held;
    // The folder the walk waits for a helper to read; it is never pushed out.
    uint32_t walkWaitsFor;
    char* store;
    uint32_t nextPiece[storePieces];
    uint32_t freePiece;
    uint32_t freePieceCount;
};

namespace {

// Compares two places in the walk's order: negative when a comes first.
int comparePlaces(const unsigned char* a, uint32_t aLength, const unsigned char* b, uint32_t bLength) {
    int bytes = std::memcmp(a, b, aLength < bLength ? aLength : bLength);
    if (bytes != 0) return bytes;
    return aLength < bLength ? -1 : (aLength > bLength ? 1 : 0);
}

int compareFolders(const KnownFolder& a, const KnownFolder& b) {
    return comparePlaces(a.place, a.placeLength, b.place, b.placeLength);
}

bool usable(FolderRead result) {
    return result == FolderRead::notStarted || result == FolderRead::complete || result == FolderRead::cutShort;
}

KnownFolder& folderAt(ReadAhead& readAhead, uint32_t position) {
    return readAhead.folders[readAhead.order[position]];
}

// The position in the order that a folder at place stands at or would be put at: the number of
// known folders later than it.
uint32_t positionOf(ReadAhead& readAhead, const unsigned char* place, uint32_t placeLength) {
    uint32_t low = 0, high = readAhead.orderCount;
    while (low < high) {
        uint32_t middle = low + (high - low) / 2;
        const KnownFolder& folder = folderAt(readAhead, middle);
        if (comparePlaces(folder.place, folder.placeLength, place, placeLength) > 0) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return low;
}

void removeFromOrder(ReadAhead& readAhead, uint32_t position) {
    std::memmove(readAhead.order + position, readAhead.order + position + 1,
                 (readAhead.orderCount - position - 1) * sizeof(uint32_t));
    --readAhead.orderCount;
}

void freeFolder(ReadAhead& readAhead, uint32_t index) {
    readAhead.folders[index].way = FolderWay::unused;
    readAhead.freeFolders[readAhead.freeFolderCount++] = index;
}

void freePieces(ReadAhead& readAhead, KnownFolder& folder) {
    for (uint32_t piece = folder.firstPiece; piece != noPiece;) {
        uint32_t next = readAhead.nextPiece[piece];
        readAhead.nextPiece[piece] = readAhead.freePiece;
        readAhead.freePiece = piece;
        ++readAhead.freePieceCount;
        piece = next;
    }
    folder.firstPiece = noPiece;
    folder.used = 0;
}

// Takes the folder at position out of the order and out of the read-ahead: the walk has passed it,
// or it is pushed out. One that a helper is reading is freed by that helper.
void dropAt(ReadAhead& readAhead, uint32_t position) {
    uint32_t index = readAhead.order[position];
    KnownFolder& folder = readAhead.folders[index];
    removeFromOrder(readAhead, position);
    if (folder.way == FolderWay::reading) {
        folder.way = FolderWay::dropped;
        return;
    }
    if (folder.way == FolderWay::read) {
        freePieces(readAhead, folder);
        --readAhead.held;
    }
    freeFolder(readAhead, index);
}

// Drops what is known below the folder at position, which comes just before it, the later first;
// answers the folder's position then.
uint32_t dropBelow(ReadAhead& readAhead, uint32_t position) {
    const KnownFolder& folder = folderAt(readAhead, position);
    while (position > 0) {
        const KnownFolder& below = folderAt(readAhead, position - 1);
        if (below.placeLength <= folder.placeLength || std::memcmp(below.place, folder.place, folder.placeLength) != 0)
            break;
        dropAt(readAhead, --position);
    }
    return position;
}

// Pushes the latest read folder out for one earlier than it in the walk's order, with what is
// known below it: it is known again, unread. false when no read folder lies later than earlier.
bool pushOutLatestRead(ReadAhead& readAhead, const KnownFolder& earlier) {
    for (uint32_t position = 0; position < readAhead.orderCount; ++position) {
        KnownFolder& folder = folderAt(readAhead, position);
        if (folder.way != FolderWay::read) continue;
        if (compareFolders(folder, earlier) <= 0 || readAhead.order[position] == readAhead.walkWaitsFor) return false;
        dropBelow(readAhead, position);
        freePieces(readAhead, folder);
        folder.way = FolderWay::known;
        --readAhead.held;
        return true;
    }
    return false;
}

// The folder a helper reads next: the earliest known one that no one has begun, when the listings
// have room for it or it is earlier than the latest read one, which it will push out.
uint32_t nextToRead(ReadAhead& readAhead) {
    for (uint32_t position = readAhead.orderCount; position > 0; --position) {
        const KnownFolder& folder = folderAt(readAhead, position - 1);
        if (folder.way != FolderWay::known || folder.walkReads) continue;
        if (readAhead.held < readAheadListings) return readAhead.order[position - 1];
        for (uint32_t later = 0; later < position - 1; ++later) {
            const KnownFolder& other = folderAt(readAhead, later);
            if (other.way == FolderWay::read) {
                return readAhead.order[later] == readAhead.walkWaitsFor ? noFolder : readAhead.order[position - 1];
            }
        }
        return noFolder;
    }
    return noFolder;
}

// Notes which folders of the listing in the reader's buffer the walk will enter: the walk's own
// rule, and no link, whose target the walk looks at when it meets it. Outside the guard.
void foresee(ReadAhead& readAhead, Reader& reader, const char* path, uint32_t length, const unsigned char* place,
             uint32_t placeLength) {
    reader.folderCount = 0;
    char full[textBufferSize];
    std::memcpy(full, path, length);
    full[length] = '\\';
    unsigned char childPlace[readAheadPlaceBytes];
    std::memcpy(childPlace, place, placeLength);
    uint32_t entryIndex = 0;
    const FolderEntries& entries = reader.entries;
    for (uint32_t at = 0; at < entries.used && reader.folderCount < readAheadKnownFolders;) {
        ListedRecord record = listedRecordAt(entries.bytes, at);
        uint32_t here = at;
        at = record.next;
        if (record.kind != listedEntry) continue;
        uint32_t index = entryIndex++;
        if ((record.attributes & attributeReparsePoint) || !scanLooksAt(record.text, length, record.length)) continue;
        if (placeOfEntry(childPlace, placeLength, index) == noWalkPlace) continue;
        std::memcpy(full + length + 1, record.text, record.length + 1);
        uint32_t skip = noSkipFolder;
        if (!walkEntersFolder(*readAhead.platform, *readAhead.skipFolders, full, record.attributes, skip)) continue;
        reader.folderRecords[reader.folderCount] = here;
        reader.folderIndexes[reader.folderCount++] = index;
    }
}

// Makes the folders that foresee noted known, at position in the order (where their folder stands
// or would stand), as many as there is room for, the earliest first: the latest known folders that
// no one has begun give theirs up to them.
void makeKnown(ReadAhead& readAhead, const Reader& reader, const char* path, uint32_t length,
               const unsigned char* place, uint32_t placeLength, uint32_t position) {
    uint32_t wanted = reader.folderCount;
    while (readAhead.freeFolderCount < wanted && position > 0 && folderAt(readAhead, 0).way == FolderWay::known) {
        dropAt(readAhead, 0);
        --position;
    }
    uint32_t count = wanted < readAhead.freeFolderCount ? wanted : readAhead.freeFolderCount;
    if (count == 0) return;
    std::memmove(readAhead.order + position + count, readAhead.order + position,
                 (readAhead.orderCount - position) * sizeof(uint32_t));
    readAhead.orderCount += count;
    for (uint32_t k = 0; k < count; ++k) {
        uint32_t index = readAhead.freeFolders[--readAhead.freeFolderCount];
        KnownFolder& folder = readAhead.folders[index];
        ListedRecord record = listedRecordAt(reader.entries.bytes, reader.folderRecords[k]);
        folder.way = FolderWay::known;
        folder.walkReads = false;
        std::memcpy(folder.place, place, placeLength);
        folder.placeLength = placeOfEntry(folder.place, placeLength, reader.folderIndexes[k]);
        folder.pathLength = length + 1 + record.length;
        std::memcpy(folder.searchText, path, length);
        folder.searchText[length] = '\\';
        std::memcpy(folder.searchText + length + 1, record.text, record.length);
        std::memcpy(folder.searchText + folder.pathLength, folderSearchSuffix, sizeof folderSearchSuffix);
        folder.used = 0;
        folder.firstPiece = noPiece;
        readAhead.order[position + count - 1 - k] = index;
    }
}

// Keeps what a helper read of the folder at index: its listing in the store, and its folders known.
void keepRead(ReadAhead& readAhead, Reader& reader, uint32_t index, FolderRead result) {
    KnownFolder& folder = readAhead.folders[index];
    if (folder.way == FolderWay::dropped) {
        --readAhead.held;
        freeFolder(readAhead, index);
        return;
    }
    folder.result = result;
    folder.used = 0;
    folder.firstPiece = noPiece;
    if (!usable(result)) {
        // The walk lists it with the platform's search, as it would have read it.
        folder.way = FolderWay::read;
        return;
    }
    uint32_t used = reader.entries.used;
    uint32_t pieces = (used + storePieceBytes - 1) / storePieceBytes;
    while ((readAhead.held > readAheadListings || readAhead.freePieceCount < pieces) &&
           pushOutLatestRead(readAhead, folder)) {
    }
    if (readAhead.held > readAheadListings || readAhead.freePieceCount < pieces) {
        folder.way = FolderWay::known;
        folder.walkReads = true;
        --readAhead.held;
        return;
    }
    uint32_t* link = &folder.firstPiece;
    for (uint32_t copied = 0; copied < used; copied += storePieceBytes) {
        uint32_t piece = readAhead.freePiece;
        readAhead.freePiece = readAhead.nextPiece[piece];
        --readAhead.freePieceCount;
        readAhead.nextPiece[piece] = noPiece;
        *link = piece;
        link = &readAhead.nextPiece[piece];
        uint32_t bytes = used - copied < storePieceBytes ? used - copied : storePieceBytes;
        std::memcpy(readAhead.store + size_t(piece) * storePieceBytes, reader.entries.bytes + copied, bytes);
    }
    folder.used = used;
    folder.way = FolderWay::read;
    makeKnown(readAhead, reader, folder.searchText, folder.pathLength, folder.place, folder.placeLength,
              positionOf(readAhead, folder.place, folder.placeLength));
}

void helperLoop(void* context) {
    Reader& reader = *static_cast<Reader*>(context);
    ReadAhead& readAhead = *reader.owner;
    Platform& platform = *readAhead.platform;
    platform.enterGuard(readAhead.threads.guard);
    for (;;) {
        uint32_t index = noFolder;
        while (!readAhead.threads.stop.load() && (index = nextToRead(readAhead)) == noFolder)
            platform.waitInGuard(readAhead.threads.guard);
        if (readAhead.threads.stop.load()) break;
        KnownFolder& folder = readAhead.folders[index];
        folder.way = FolderWay::reading;
        ++readAhead.held;
        platform.leaveGuard(readAhead.threads.guard);
        // Only this helper changes the folder until its read is kept, even when it is dropped.
        reader.entries.used = 0;
        FolderRead result = platform.listFolder(folder.searchText, reader.entries);
        reader.folderCount = 0;
        if (usable(result))
            foresee(readAhead, reader, folder.searchText, folder.pathLength, folder.place, folder.placeLength);
        platform.enterGuard(readAhead.threads.guard);
        keepRead(readAhead, reader, index, result);
        platform.wakeAllInGuard(readAhead.threads.guard);
    }
    platform.leaveGuard(readAhead.threads.guard);
}

void freeReadAhead(Heap& heap, ReadAhead* readAhead) {
    endHelperThreads(readAhead->threads);
    readAhead->~ReadAhead();
    // The readers' buffers and the store are in the same block.
    release(heap, readAhead);
}

// Where the readers' buffers begin in the read-ahead's block, after the record itself.
constexpr size_t readerBuffersAt = (sizeof(ReadAhead) + 63) / 64 * 64;

// The listing the walk reads itself, whole into its own reader, with its folders made known for
// the helpers.
bool readItself(ReadAhead& readAhead, const char* path, uint32_t length, const unsigned char* place,
                uint32_t placeLength, TakenListing& taken) {
    Platform& platform = *readAhead.platform;
    Reader& reader = readAhead.readers[readAhead.walkReader];
    std::memcpy(reader.searchText, path, length);
    std::memcpy(reader.searchText + length, folderSearchSuffix, sizeof folderSearchSuffix);
    reader.entries.used = 0;
    FolderRead result = platform.listFolder(reader.searchText, reader.entries);
    if (!usable(result)) return false;
    foresee(readAhead, reader, path, length, place, placeLength);
    // An allocation that ends the run must not be made inside the guard.
    taken.used = reader.entries.used;
    taken.heap = readAhead.heap;
    taken.bytes = static_cast<char*>(allocateZeroed(*readAhead.heap, taken.used ? taken.used : 1));
    std::memcpy(taken.bytes, reader.entries.bytes, taken.used);
    platform.enterGuard(readAhead.threads.guard);
    makeKnown(readAhead, reader, path, length, place, placeLength, positionOf(readAhead, place, placeLength));
    platform.wakeAllInGuard(readAhead.threads.guard);
    platform.leaveGuard(readAhead.threads.guard);
    return true;
}

}  // namespace

uint32_t readAheadHelpersFor(uint32_t processors) {
    if (processors <= 1) return 0;
    return processors - 1 < machineReadAheadHelpers ? processors - 1 : machineReadAheadHelpers;
}

uint32_t placeOfEntry(unsigned char* place, uint32_t length, uint32_t index) {
    if (length == noWalkPlace) return noWalkPlace;
    // The first byte tells how many follow, and a larger index never has a smaller first byte.
    unsigned char bytes[5];
    uint32_t count;
    if (index < 0x80) {
        bytes[0] = (unsigned char)index;
        count = 1;
    } else if (index < 0x4000) {
        bytes[0] = (unsigned char)(0x80 | index >> 8);
        bytes[1] = (unsigned char)index;
        count = 2;
    } else if (index < 0x200000) {
        bytes[0] = (unsigned char)(0xC0 | index >> 16);
        bytes[1] = (unsigned char)(index >> 8);
        bytes[2] = (unsigned char)index;
        count = 3;
    } else {
        bytes[0] = 0xE0;
        for (int i = 0; i < 4; ++i) bytes[1 + i] = (unsigned char)(index >> (24 - 8 * i));
        count = 5;
    }
    if (length + count > readAheadPlaceBytes) return noWalkPlace;
    std::memcpy(place + length, bytes, count);
    return length + count;
}

ReadAhead* startReadAhead(ScanContext& scan, const StringList& skipFolders) {
    if (scan.readAheadHelpers == 0 || scan.cache || scan.readAhead) return nullptr;
    Platform& platform = scan.platform;
    uint32_t wanted = scan.readAheadHelpers < mostReadAheadHelpers ? scan.readAheadHelpers : mostReadAheadHelpers;
    // The record, a buffer for each reader and the store are one block. The system gives a block
    // this large as fresh pages, zero already, so only the pages the read-ahead comes to use take
    // memory; a smaller block is cleared when it is allocated, every byte of it.
    size_t storeAt = readerBuffersAt + size_t(wanted + 1) * readAheadFolderBytes;
    auto* block = static_cast<char*>(allocateZeroed(scan.heap, storeAt + readAheadStoreBytes));
    auto* readAhead = new (block) ReadAhead;
    readAhead->heap = &scan.heap;
    readAhead->platform = &platform;
    readAhead->skipFolders = &skipFolders;
    readAhead->walkWaitsFor = noFolder;
    readAhead->walkReader = wanted;
    for (uint32_t i = 0; i <= wanted; ++i) {
        Reader& reader = readAhead->readers[i];
        reader.owner = readAhead;
        reader.entries.bytes = block + readerBuffersAt + size_t(i) * readAheadFolderBytes;
        reader.entries.capacity = readAheadFolderBytes;
        reader.entries.stop = &readAhead->threads.stop;
    }
    for (uint32_t i = 0; i < readAheadKnownFolders; ++i) readAhead->freeFolders[i] = readAheadKnownFolders - 1 - i;
    readAhead->freeFolderCount = readAheadKnownFolders;
    readAhead->store = block + storeAt;
    for (uint32_t i = 0; i < storePieces; ++i) readAhead->nextPiece[i] = i + 1 < storePieces ? i + 1 : noPiece;
    readAhead->freePiece = 0;
    readAhead->freePieceCount = storePieces;
    if (makeHelperGuard(readAhead->threads, platform)) {
        for (uint32_t i = 0; i < wanted; ++i) {
            if (!startHelperThread(readAhead->threads, helperLoop, &readAhead->readers[i])) break;
        }
    }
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

bool takeListing(ReadAhead& readAhead, const char* path, uint32_t length, const unsigned char* place,
                 uint32_t placeLength, TakenListing& taken) {
    if (readAhead.threads.count == 0) return false;
    Platform& platform = *readAhead.platform;
    platform.enterGuard(readAhead.threads.guard);
    // The known folders before this one in the walk's order are passed: the walk did not enter
    // them. A base folder begins a new walk, and every folder known is passed.
    while (readAhead.orderCount > 0) {
        const KnownFolder& last = folderAt(readAhead, readAhead.orderCount - 1);
        if (placeLength != 0 && comparePlaces(last.place, last.placeLength, place, placeLength) >= 0) break;
        dropAt(readAhead, readAhead.orderCount - 1);
    }
    uint32_t index = noFolder;
    if (placeLength != 0 && readAhead.orderCount > 0) {
        const KnownFolder& next = folderAt(readAhead, readAhead.orderCount - 1);
        if (comparePlaces(next.place, next.placeLength, place, placeLength) == 0) {
            if (next.pathLength == length && std::memcmp(next.searchText, path, length) == 0) {
                index = readAhead.order[readAhead.orderCount - 1];
            } else {
                // Another folder at its place: what was foreseen there and below it is not the walk's.
                dropAt(readAhead, dropBelow(readAhead, readAhead.orderCount - 1));
            }
        }
    }
    if (index != noFolder) {
        KnownFolder& folder = readAhead.folders[index];
        readAhead.walkWaitsFor = index;
        while (folder.way == FolderWay::reading) platform.waitInGuard(readAhead.threads.guard);
        readAhead.walkWaitsFor = noFolder;
        removeFromOrder(readAhead, positionOf(readAhead, folder.place, folder.placeLength));
        if (folder.way == FolderWay::read) {
            folder.way = FolderWay::taken;
            platform.leaveGuard(readAhead.threads.guard);
            // A taken folder is the walk's alone: the copy needs no guard, and an allocation that
            // ends the run must not be made inside one.
            bool listed = usable(folder.result);
            if (listed) {
                taken.used = folder.used;
                taken.heap = readAhead.heap;
                taken.bytes = static_cast<char*>(allocateZeroed(*readAhead.heap, taken.used ? taken.used : 1));
                uint32_t piece = folder.firstPiece;
                for (uint32_t copied = 0; copied < folder.used; copied += storePieceBytes) {
                    uint32_t bytes = folder.used - copied < storePieceBytes ? folder.used - copied : storePieceBytes;
                    std::memcpy(taken.bytes + copied, readAhead.store + size_t(piece) * storePieceBytes, bytes);
                    piece = readAhead.nextPiece[piece];
                }
            }
            platform.enterGuard(readAhead.threads.guard);
            freePieces(readAhead, folder);
            --readAhead.held;
            freeFolder(readAhead, index);
            platform.wakeAllInGuard(readAhead.threads.guard);
            platform.leaveGuard(readAhead.threads.guard);
            return listed;
        }
        // No helper has begun it: waiting would only add a hand-over to the read.
        freeFolder(readAhead, index);
    }
    platform.leaveGuard(readAhead.threads.guard);
    return readItself(readAhead, path, length, place, placeLength, taken);
}
