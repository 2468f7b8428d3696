// The records of a new listing cache file: kept while the scan walks, written once it is over.
#include "scanner/core/new_listings.h"

#include <cstring>

#include "scanner/core/file_text.h"

// A new record in memory: this, then the file's record head, then its entries unless they are
// an old listing's, which a reused record points to rather than copying them.
struct KeptRecord {
    KeptRecord* next;
    const char* entries;  // nullptr when the entries follow the head
};

namespace {

constexpr size_t storeBlockSize = 1024 * 1024;

// Keeps a record for the new file; its entries are copied when inlineEntries, else pointed to.
void keepRecord(NewListings& listings, const char* path, const ListingRecord& record, const char* entries,
                bool inlineEntries) {
    if (listings.failed) return;
    size_t size = sizeof(KeptRecord) + recordHeadSize(record.pathLength) + (inlineEntries ? record.entryBytes : 0);
    // Every piece is a whole number of records' alignment, so the next one is aligned too.
    size = (size + alignof(KeptRecord) - 1) / alignof(KeptRecord) * alignof(KeptRecord);
    char* at = tryArenaRoom(listings.kept, size);
    if (!at) {
        // Without room the new cache cannot be whole; the run goes on without it.
        listings.failed = true;
        return;
    }
    auto* kept = reinterpret_cast<KeptRecord*>(at);
    char* head = at + sizeof(KeptRecord);
    encodeRecordHead(record, path, head);
    if (inlineEntries) {
        std::memcpy(head + recordHeadSize(record.pathLength), entries, record.entryBytes);
    } else {
        kept->entries = entries;
    }
    if (listings.lastKept) {
        listings.lastKept->next = kept;
    } else {
        listings.firstKept = kept;
    }
    listings.lastKept = kept;
    ++listings.records;
}

// Hands the file its bytes a block at a time, keeping their checksum.
struct FileWriter {
    BlockWriter blocks;
    uint64_t checksum;

    void put(const char* bytes, size_t size, bool counted = true) {
        if (counted) checksum = listingChecksum(checksum, bytes, size);
        blocks.write(bytes, size);
    }
};

}  // namespace

NewListings makeNewListings(Heap& heap) {
    NewListings listings;
    listings.heap = &heap;
    listings.kept = makeArena(heap, storeBlockSize, storeBlockSize);
    return listings;
}

void releaseNewListings(NewListings& listings) {
    releaseArena(listings.kept);
    listings.firstKept = nullptr;
    listings.lastKept = nullptr;
    if (listings.pending) release(*listings.heap, listings.pending);
    listings.pending = nullptr;
}

void keepReusedRecord(NewListings& listings, const char* path, const ListingRecord& record, const char* entries) {
    keepRecord(listings, path, record, entries, false);
}

bool keepEntry(NewListings& listings, const FoundEntry& entry, size_t nameLength) {
    size_t needed = entrySize(nameLength);
    if (listings.pendingCapacity - listings.pendingUsed < needed) {
        size_t grown = listings.pendingCapacity ? listings.pendingCapacity * 2 : 64 * 1024;
        while (grown - listings.pendingUsed < needed) grown *= 2;
        char* pending = static_cast<char*>(tryAllocateZeroed(*listings.heap, grown));
        if (!pending) {
            // Without room the new cache cannot be whole; the run goes on without it.
            listings.failed = true;
            return false;
        }
        if (listings.pending) {
            std::memcpy(pending, listings.pending, listings.pendingUsed);
            release(*listings.heap, listings.pending);
        }
        listings.pending = pending;
        listings.pendingCapacity = grown;
    }
    encodeEntry(entry.attributes, entry.name, nameLength, listings.pending + listings.pendingUsed);
    listings.pendingUsed += needed;
    return true;
}

void keepListedRecord(NewListings& listings, const char* path, ListingRecord record, size_t start) {
    size_t bytes = listings.pendingUsed - start;
    if (bytes > UINT32_MAX) {
        listings.failed = true;
        return;
    }
    record.entryBytes = uint32_t(bytes);
    keepRecord(listings, path, record, listings.pending + start, true);
}

bool writeNewListings(Platform& platform, const NewListings& listings, FileToken file, char* block) {
    FileWriter writer{{platform, file, block, 0, false}, listingChecksumStart};
    char header[listingFileHeaderSize];
    encodeHeader(platform.nameSpelling(), header);
    writer.put(header, listingFileHeaderSize);
    for (const KeptRecord* kept = listings.firstKept; kept && !writer.blocks.failed; kept = kept->next) {
        const char* head = reinterpret_cast<const char*>(kept + 1);
        ListingRecord record;
        record.pathLength = decodeRecordPathLength(head);
        size_t headSize = recordHeadSize(record.pathLength);
        decodeRecordFields(head + headSize - recordFieldsSize, record);
        writer.put(head, headSize);
        writer.put(kept->entries ? kept->entries : head + headSize, record.entryBytes);
    }
    char trailer[listingFileTrailerSize];
    encodeTrailer(listings.records, writer.checksum, trailer);
    writer.put(trailer, listingFileTrailerSize, false);
    writer.blocks.flush();
    return !writer.blocks.failed && platform.flushFile(file);
}
