// The run's cache of folder listings: the old file's index, the new file's records and the run's
// open, commit and drop.
#include "scanner/core/listing_cache.h"

#include <cstdio>
#include <cstring>

#include "scanner/core/file_text.h"

struct ListingIndex {
    StoredListing* listings;
    uint32_t count;
    uint32_t capacity;
    uint32_t* buckets;
    uint32_t bucketMask;
    // Paths and entries are copied from the file into an arena, not one heap block each.
    Arena texts;
};

// A new record in memory: this, then the file's record head, then its entries unless they are
// an old listing's, which a reused record points to rather than copying them.
struct KeptRecord {
    KeptRecord* next;
    const char* entries;  // nullptr when the entries follow the head
};

struct ListingCache {
    Platform* platform;
    Heap* heap;
    ListingIndex* old;
    char path[textBufferSize];
    char temporaryPath[textBufferSize];
    FileToken file;
    bool failed;
    // The new records in the order their listings ended.
    Arena kept;
    KeptRecord* firstKept;
    KeptRecord* lastKept;
    uint32_t records;
    // The entries of the platform listings still open, innermost last.
    char* pending;
    size_t pendingUsed;
    size_t pendingCapacity;
    // Folders listed while the cache was open, and how many of them the cache gave.
    uint32_t listings;
    uint32_t reused;
};

namespace {

// A file larger than this is no cache of ours; it is ignored rather than read into memory.
constexpr uint64_t largestFile = uint64_t(1) << 30;
constexpr uint32_t readPiece = 64 * 1024;
constexpr size_t storeBlockSize = 1024 * 1024;

// Stored listings are found by the exact bytes of their paths: in a case-sensitive folder two
// names equal letter case aside are two folders, each with a listing of its own, and the walk
// spells a folder the same way from run to run unless its rules or its names changed.
uint32_t pathHash(const char* path, uint32_t length) { return fnv1a32(fnv1a32Start, path, length); }

bool samePath(const StoredListing& listing, const char* path, uint32_t length) {
    return listing.record.pathLength == length && std::memcmp(listing.path, path, length) == 0;
}

// A line about the cache of the file at path on the debug output.
void debugLine(Platform& platform, const char* path, const char* what) {
    char line[2 * textBufferSize];
    std::snprintf(line, sizeof line, "mavrelScan: the listing cache %s %s\n", path, what);
    platform.debugOutput(line);
}

const char* loadText(CacheLoad load) {
    switch (load) {
        case CacheLoad::loaded: return "is used.";
        case CacheLoad::missing: return "is missing; every folder is listed.";
        case CacheLoad::unreadable: return "cannot be read and is ignored; every folder is listed.";
        case CacheLoad::cutShort: return "is cut short and is ignored; every folder is listed.";
        case CacheLoad::otherVersion: return "is of another version and is ignored; every folder is listed.";
        case CacheLoad::otherCodePage:
            return "spells its names in another code page and is ignored; every folder is listed.";
        case CacheLoad::otherNameFormat:
            return "spells its names in another format and is ignored; every folder is listed.";
        case CacheLoad::damaged: return "is damaged and is ignored; every folder is listed.";
        case CacheLoad::noMemory: return "does not fit in memory and is ignored; every folder is listed.";
    }
    return "";
}

// --- The old file's index -----------------------------------------------------------------------

void freeIndex(Heap& heap, ListingIndex* index) {
    if (!index) return;
    releaseArena(index->texts);
    if (index->listings) release(heap, index->listings);
    if (index->buckets) release(heap, index->buckets);
    release(heap, index);
}

// Hands out the file's bytes in order, a piece at a time, keeping the checksum of what it gave.
struct PieceReader {
    Platform& platform;
    FileToken file;
    char* piece;
    uint32_t pieceUsed;
    uint32_t pieceFilled;
    uint64_t left;  // bytes of the file not yet read into a piece
    uint64_t checksum;
    bool readFailed;

    bool take(char* out, size_t size, bool counted = true) {
        while (size > 0) {
            if (pieceUsed == pieceFilled) {
                if (left == 0) return false;
                uint32_t want = left < readPiece ? uint32_t(left) : readPiece;
                uint32_t got = platform.readBytes(file, piece, want);
                if (got == 0) {
                    readFailed = true;
                    return false;
                }
                pieceUsed = 0;
                pieceFilled = got;
                left -= got;
            }
            uint32_t part = pieceFilled - pieceUsed < size ? pieceFilled - pieceUsed : uint32_t(size);
            std::memcpy(out, piece + pieceUsed, part);
            if (counted) checksum = listingChecksum(checksum, out, part);
            pieceUsed += part;
            out += part;
            size -= part;
        }
        return true;
    }
};

bool addListing(Heap& heap, ListingIndex& index, const StoredListing& listing) {
    if (index.count == index.capacity) {
        uint32_t grown = index.capacity ? index.capacity * 2 : 256;
        if (grown > UINT32_MAX / 4 || size_t(grown) > SIZE_MAX / sizeof(StoredListing)) return false;
        auto* listings = static_cast<StoredListing*>(tryAllocateZeroed(heap, size_t(grown) * sizeof(StoredListing)));
        if (!listings) return false;
        if (index.listings) {
            std::memcpy(listings, index.listings, size_t(index.count) * sizeof(StoredListing));
            release(heap, index.listings);
        }
        index.listings = listings;
        index.capacity = grown;
    }
    index.listings[index.count++] = listing;
    return true;
}

// The first record of a path wins, unless a later one also knows the folder's identity.
bool buildBuckets(Heap& heap, ListingIndex& index) {
    uint32_t bucketCount = 16;
    while (bucketCount < index.count * 2 && bucketCount < (1u << 30)) bucketCount *= 2;
    index.buckets = static_cast<uint32_t*>(tryAllocateZeroed(heap, size_t(bucketCount) * sizeof(uint32_t)));
    if (!index.buckets) return false;
    index.bucketMask = bucketCount - 1;
    for (uint32_t i = 0; i < index.count; ++i) {
        StoredListing& listing = index.listings[i];
        uint32_t* link = &index.buckets[listing.hash & index.bucketMask];
        bool placed = false;
        while (*link) {
            StoredListing& other = index.listings[*link - 1];
            if (other.hash == listing.hash && samePath(other, listing.path, listing.record.pathLength)) {
                if (!other.record.identityKnown && listing.record.identityKnown) {
                    listing.nextInBucket = other.nextInBucket;
                    *link = i + 1;
                }
                placed = true;
                break;
            }
            link = &other.nextInBucket;
        }
        if (!placed) *link = i + 1;
    }
    return true;
}

CacheLoad readIndex(Platform& platform, Heap& heap, PieceReader& reader, uint64_t size, ListingIndex& index) {
    char header[listingFileHeaderSize];
    if (!reader.take(header, listingFileHeaderSize)) return reader.readFailed ? CacheLoad::unreadable : CacheLoad::cutShort;
    switch (decodeHeader(header, platform.nameSpelling())) {
        case HeaderCheck::ours: break;
        case HeaderCheck::notOurs: return CacheLoad::damaged;
        case HeaderCheck::otherVersion: return CacheLoad::otherVersion;
        case HeaderCheck::otherCodePage: return CacheLoad::otherCodePage;
        case HeaderCheck::otherNameFormat: return CacheLoad::otherNameFormat;
    }
    if (size < listingFileHeaderSize + listingFileTrailerSize) return CacheLoad::cutShort;
    const uint64_t recordsEnd = size - listingFileTrailerSize;
    // A record holds at least its head and the attributes of one entry.
    const uint64_t smallestRecord = recordHeadSize(0) + 4;
    uint64_t at = listingFileHeaderSize;
    while (at < recordsEnd) {
        char lengthBytes[recordPathLengthSize];
        if (recordsEnd - at < smallestRecord || !reader.take(lengthBytes, recordPathLengthSize)) break;
        ListingRecord record;
        record.pathLength = decodeRecordPathLength(lengthBytes);
        if (record.pathLength > maxTextLength || recordsEnd - at - recordPathLengthSize < uint64_t(record.pathLength) + recordFieldsSize)
            return CacheLoad::cutShort;
        char path[textBufferSize];
        char fields[recordFieldsSize];
        if (!reader.take(path, record.pathLength) || !reader.take(fields, recordFieldsSize)) break;
        path[record.pathLength] = '\0';
        if (!decodeRecordFields(fields, record)) return CacheLoad::damaged;
        at += recordHeadSize(record.pathLength);
        if (recordsEnd - at < record.entryBytes) return CacheLoad::cutShort;
        char* room = tryArenaRoom(index.texts, size_t(record.pathLength) + 1 + record.entryBytes);
        if (!room) return CacheLoad::noMemory;
        std::memcpy(room, path, size_t(record.pathLength) + 1);
        char* entries = room + record.pathLength + 1;
        if (!reader.take(entries, record.entryBytes)) break;
        at += record.entryBytes;
        if (!entriesAreWhole(entries, record.entryCount, record.entryBytes)) return CacheLoad::damaged;
        StoredListing listing{record, room, entries, pathHash(path, record.pathLength), 0};
        if (!addListing(heap, index, listing)) return CacheLoad::noMemory;
    }
    if (reader.readFailed) return CacheLoad::unreadable;
    if (at != recordsEnd) return CacheLoad::cutShort;
    uint64_t checksum = reader.checksum;
    char trailer[listingFileTrailerSize];
    if (!reader.take(trailer, listingFileTrailerSize, false))
        return reader.readFailed ? CacheLoad::unreadable : CacheLoad::cutShort;
    switch (checkTrailer(trailer, index.count, checksum)) {
        case TrailerCheck::agrees: break;
        case TrailerCheck::notATrailer: return CacheLoad::cutShort;
        case TrailerCheck::disagrees: return CacheLoad::damaged;
    }
    return buildBuckets(heap, index) ? CacheLoad::loaded : CacheLoad::noMemory;
}

// --- The new file's records ---------------------------------------------------------------------

// Keeps a record for the new file; its entries are copied when inlineEntries, else pointed to.
void keepRecord(ListingCache& cache, const char* path, const ListingRecord& record, const char* entries,
                bool inlineEntries) {
    if (cache.failed) return;
    size_t size = sizeof(KeptRecord) + recordHeadSize(record.pathLength) + (inlineEntries ? record.entryBytes : 0);
    // Every piece is a whole number of records' alignment, so the next one is aligned too.
    size = (size + alignof(KeptRecord) - 1) / alignof(KeptRecord) * alignof(KeptRecord);
    char* at = tryArenaRoom(cache.kept, size);
    if (!at) {
        // Without room the new cache cannot be whole; the run goes on without it.
        cache.failed = true;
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
    if (cache.lastKept) {
        cache.lastKept->next = kept;
    } else {
        cache.firstKept = kept;
    }
    cache.lastKept = kept;
    ++cache.records;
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

// Writes the kept records to the file in the file's format; answers whether all went out.
bool writeRecords(Platform& platform, ListingCache& cache, char* block) {
    FileWriter writer{{platform, cache.file, block, 0, false}, listingChecksumStart};
    char header[listingFileHeaderSize];
    encodeHeader(platform.nameSpelling(), header);
    writer.put(header, listingFileHeaderSize);
    for (const KeptRecord* kept = cache.firstKept; kept && !writer.blocks.failed; kept = kept->next) {
        const char* head = reinterpret_cast<const char*>(kept + 1);
        ListingRecord record;
        record.pathLength = decodeRecordPathLength(head);
        size_t headSize = recordHeadSize(record.pathLength);
        decodeRecordFields(head + headSize - recordFieldsSize, record);
        writer.put(head, headSize);
        writer.put(kept->entries ? kept->entries : head + headSize, record.entryBytes);
    }
    char trailer[listingFileTrailerSize];
    encodeTrailer(cache.records, writer.checksum, trailer);
    writer.put(trailer, listingFileTrailerSize, false);
    writer.blocks.flush();
    return !writer.blocks.failed && platform.flushFile(cache.file);
}

void releaseNew(Heap& heap, ListingCache& cache) {
    releaseArena(cache.kept);
    cache.firstKept = nullptr;
    cache.lastKept = nullptr;
    if (cache.pending) release(heap, cache.pending);
    cache.pending = nullptr;
}

}  // namespace

CacheLoad loadListingIndex(Platform& platform, Heap& heap, const char* path, ListingIndex*& index) {
    index = nullptr;
    FileToken file = platform.openForReading(path);
    if (!file) return platform.pathExists(path) ? CacheLoad::unreadable : CacheLoad::missing;
    uint64_t size = 0;
    CacheLoad load = CacheLoad::unreadable;
    auto* loaded = static_cast<ListingIndex*>(tryAllocateZeroed(heap, sizeof(ListingIndex)));
    char* piece = static_cast<char*>(tryAllocateZeroed(heap, readPiece));
    if (loaded) loaded->texts = makeArena(heap, storeBlockSize, storeBlockSize);
    if (!loaded || !piece) {
        load = CacheLoad::noMemory;
    } else if (!platform.fileSize(file, size)) {
        load = CacheLoad::unreadable;
    } else if (size > largestFile) {
        load = CacheLoad::damaged;
    } else {
        PieceReader reader{platform, file, piece, 0, 0, size, listingChecksumStart, false};
        load = readIndex(platform, heap, reader, size, *loaded);
    }
    platform.closeFile(file);
    if (piece) release(heap, piece);
    if (load != CacheLoad::loaded) {
        if (loaded) freeIndex(heap, loaded);
        return load;
    }
    index = loaded;
    return load;
}

void releaseListingIndex(Heap& heap, ListingIndex*& index) {
    freeIndex(heap, index);
    index = nullptr;
}

ListingCache* openListingCache(Platform& platform, Heap& heap, const char* pathListPath) {
    auto* cache = static_cast<ListingCache*>(tryAllocateZeroed(heap, sizeof(ListingCache)));
    if (!cache) {
        debugLine(platform, pathListPath, "cannot be had for lack of memory; every folder is listed.");
        return nullptr;
    }
    // The list's name with ".cache" behind it, or no cache: a cut name would be another file's.
    static const char suffix[] = ".cache";
    size_t listLength = std::strlen(pathListPath);
    if (listLength + sizeof suffix - 1 > maxTextLength) {
        release(heap, cache);
        char what[96];
        std::snprintf(what, sizeof what, "name would be longer than %u characters; no cache is kept.",
                      unsigned(maxTextLength));
        debugLine(platform, pathListPath, what);
        return nullptr;
    }
    std::memcpy(cache->path, pathListPath, listLength);
    std::memcpy(cache->path + listLength, suffix, sizeof suffix);
    cache->platform = &platform;
    cache->heap = &heap;
    cache->kept = makeArena(heap, storeBlockSize, storeBlockSize);
    CacheLoad load = loadListingIndex(platform, heap, cache->path, cache->old);
    if (load != CacheLoad::loaded) debugLine(platform, cache->path, loadText(load));
    return cache;
}

void writeListingCache(ListingCache* cache) {
    if (!cache) return;
    Platform& platform = *cache->platform;
    Heap& heap = *cache->heap;
    char line[160];
    std::snprintf(line, sizeof line, "mavrelScan: the listing cache gave %u of %u folder listings.\n",
                  unsigned(cache->reused), unsigned(cache->listings));
    platform.debugOutput(line);
    // The new file is written now, while the old listings that its reused records point to are
    // still there; it replaces the old file only once the run is complete.
    char* block = cache->failed ? nullptr : static_cast<char*>(tryAllocateZeroed(heap, writeBlockSize));
    if (block) cache->file = platform.createTemporaryBeside(cache->path, cache->temporaryPath);
    if (cache->file) {
        bool written = writeRecords(platform, *cache, block);
        platform.closeFile(cache->file);
        cache->file = nullptr;
        if (!written) {
            platform.deleteFile(cache->temporaryPath);
            cache->temporaryPath[0] = '\0';
        }
    } else {
        cache->temporaryPath[0] = '\0';
    }
    if (block) release(heap, block);
    if (!cache->temporaryPath[0]) cache->failed = true;
    releaseNew(heap, *cache);
    releaseListingIndex(heap, cache->old);
}

void commitListingCache(ListingCache*& cache) {
    if (!cache) return;
    if (!cache->failed && cache->platform->replaceFile(cache->temporaryPath, cache->path)) {
        cache->temporaryPath[0] = '\0';
    } else {
        debugLine(*cache->platform, cache->path, "could not be written; the one before stays.");
    }
    dropListingCache(cache);
}

void abandonListingCache(ListingCache* cache) {
    if (!cache) return;
    Platform& platform = *cache->platform;
    if (cache->file) platform.closeFile(cache->file);
    cache->file = nullptr;
    if (cache->temporaryPath[0]) platform.deleteFile(cache->temporaryPath);
    cache->temporaryPath[0] = '\0';
}

void dropListingCache(ListingCache*& cache) {
    if (!cache) return;
    ListingCache* dropped = cache;
    cache = nullptr;
    Heap& heap = *dropped->heap;
    abandonListingCache(dropped);
    releaseListingIndex(heap, dropped->old);
    releaseNew(heap, *dropped);
    release(heap, dropped);
}

const StoredListing* findStoredListing(const ListingCache& cache, const char* path, uint32_t length) {
    if (!cache.old) return nullptr;
    const ListingIndex& index = *cache.old;
    uint32_t hash = pathHash(path, length);
    for (uint32_t link = index.buckets[hash & index.bucketMask]; link;) {
        const StoredListing& listing = index.listings[link - 1];
        if (listing.hash == hash && samePath(listing, path, length)) return &listing;
        link = listing.nextInBucket;
    }
    return nullptr;
}

void countListing(ListingCache& cache, bool reused) {
    ++cache.listings;
    if (reused) ++cache.reused;
}

bool keepsNewRecords(const ListingCache& cache) { return !cache.failed; }

void keepReusedRecord(ListingCache& cache, const char* path, const ListingRecord& record, const char* entries) {
    keepRecord(cache, path, record, entries, false);
}

size_t openEntries(const ListingCache& cache) { return cache.pendingUsed; }

bool keepEntry(ListingCache& cache, const FoundEntry& entry, size_t nameLength) {
    size_t needed = entrySize(nameLength);
    if (cache.pendingCapacity - cache.pendingUsed < needed) {
        size_t grown = cache.pendingCapacity ? cache.pendingCapacity * 2 : 64 * 1024;
        while (grown - cache.pendingUsed < needed) grown *= 2;
        char* pending = static_cast<char*>(tryAllocateZeroed(*cache.heap, grown));
        if (!pending) {
            // Without room the new cache cannot be whole; the run goes on without it.
            cache.failed = true;
            return false;
        }
        if (cache.pending) {
            std::memcpy(pending, cache.pending, cache.pendingUsed);
            release(*cache.heap, cache.pending);
        }
        cache.pending = pending;
        cache.pendingCapacity = grown;
    }
    encodeEntry(entry.attributes, entry.name, nameLength, cache.pending + cache.pendingUsed);
    cache.pendingUsed += needed;
    return true;
}

void keepListedRecord(ListingCache& cache, const char* path, ListingRecord record, size_t start) {
    size_t bytes = cache.pendingUsed - start;
    if (bytes > UINT32_MAX) {
        cache.failed = true;
        return;
    }
    record.entryBytes = uint32_t(bytes);
    keepRecord(cache, path, record, cache.pending + start, true);
}

void dropEntries(ListingCache& cache, size_t start) { cache.pendingUsed = start; }
