// The cache of folder listings: the one home of its file format and of its trust rules.
//
// The file, all numbers little-endian:
//   header   "MVSCACHE", u32 format version, u32 0
//   records  one per listed folder, in the order their listings ended:
//            u32 path length, the path as the walk spelt it (no terminating zero),
//            u64 last-write time, u64 time the listing was taken, u32 attributes,
//            u32 volume serial, u32 1 when an identity follows (else 0), u32 identity volume,
//            u64 identity index, u32 entry count, u32 entry bytes, then every entry in listing
//            order as u32 attributes, the name, a zero byte
//   trailer  "MVSCEND\0", u32 record count, u32 0, u64 checksum of every byte before the trailer
// A file is used only when all of it reads back and the trailer agrees, so a file cut short
// anywhere is ignored whole.
#include "scanner/core/listing_cache.h"

#include <cstdio>
#include <cstring>

#include "scanner/core/file_text.h"
#include "scanner/core/scan_run.h"

// A stored listing as it lies in memory: the path and the entries are copied from the file into
// large blocks, in the file's own entry layout, so that a reused entry's name is used in place.
struct CachedFolder {
    const char* path;
    const char* entries;
    uint32_t pathLength;
    uint32_t entryCount;
    uint32_t entryBytes;
    uint32_t attributes;
    uint32_t volumeSerial;
    uint32_t hash;
    uint32_t nextInBucket;  // index + 1 of the next folder in the bucket; 0 ends the chain
    bool identityKnown;
    FolderIdentity identity;
    uint64_t lastWriteTime;
    uint64_t listedAt;
};

struct CacheBlock {
    CacheBlock* next;
};

struct CachedListings {
    CachedFolder* folders;
    uint32_t count;
    uint32_t capacity;
    uint32_t* buckets;
    uint32_t bucketMask;
    CacheBlock* blocks;
    char* spare;
    size_t spareSize;
};

struct NewBlock {
    NewBlock* next;
    size_t used;
    size_t capacity;
};

// The run's cache: the old file's listings, and the new cache's records, kept in memory while the
// scan walks and written to a temporary file once it is over: a file made during the walk could
// turn up in a listing of its own folder and make the list differ from a run without the cache.
struct ListingCache {
    CachedListings* old;
    char path[textBufferSize];
    char temporaryPath[textBufferSize];
    FileToken file;
    bool failed;
    // The new records in the order their listings ended. A reused listing's record points to the
    // old listing's entries rather than copying them.
    NewBlock* firstNew;
    NewBlock* lastNew;
    uint32_t records;
    // The entries of the platform listings still open, innermost last: a folder's listing is
    // interrupted by the listings of the folders inside it, which end first.
    char* pending;
    size_t pendingUsed;
    size_t pendingCapacity;
    // Folders listed while the cache was open, and how many of them the cache gave.
    uint32_t listings;
    uint32_t reused;
};

namespace {

constexpr char headerMagic[8] = {'M', 'V', 'S', 'C', 'A', 'C', 'H', 'E'};
constexpr char trailerMagic[8] = {'M', 'V', 'S', 'C', 'E', 'N', 'D', '\0'};
constexpr uint32_t formatVersion = 1;
constexpr uint32_t headerSize = 16;
constexpr uint32_t trailerSize = 24;
constexpr uint32_t recordFixedSize = 4 + 8 + 8 + 4 + 4 + 4 + 4 + 8 + 4 + 4;
// A file larger than this is no cache of ours; it is ignored rather than read into memory.
constexpr uint64_t largestFile = uint64_t(1) << 30;
constexpr uint32_t readPiece = 64 * 1024;
constexpr size_t storeBlockSize = 1024 * 1024;

constexpr uint64_t checksumStart = 14695981039346656037ull;

uint64_t checksumOf(uint64_t checksum, const char* bytes, size_t size) {
    for (size_t i = 0; i < size; ++i) checksum = (checksum ^ static_cast<unsigned char>(bytes[i])) * 1099511628211ull;
    return checksum;
}

void put32(char* at, uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = char(value >> (8 * i));
}
void put64(char* at, uint64_t value) {
    for (int i = 0; i < 8; ++i) at[i] = char(value >> (8 * i));
}
uint32_t get32(const char* at) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(at[i]);
    return value;
}
uint64_t get64(const char* at) { return (uint64_t(get32(at + 4)) << 32) | get32(at); }

// The hash of a path letter case aside, as the platform upper-cases it.
uint32_t pathHash(Platform& platform, const char* path, uint32_t length) {
    char upper[textBufferSize];
    std::memcpy(upper, path, length);
    upper[length] = '\0';
    platform.upperCase(upper);
    uint32_t hash = 2166136261u;
    for (uint32_t i = 0; i < length; ++i) hash = (hash ^ static_cast<unsigned char>(upper[i])) * 16777619u;
    return hash;
}

void debugLine(ScanRun& run, const char* what) {
    char line[2 * textBufferSize];
    std::snprintf(line, sizeof line, "mavrelScan: the listing cache %s %s\n",
                  run.listingCache ? run.listingCache->path : run.settings.PathFilePath, what);
    run.platform->debugOutput(line);
}

const char* loadText(CacheLoad load) {
    switch (load) {
        case CacheLoad::loaded: return "is used.";
        case CacheLoad::missing: return "is missing; every folder is listed.";
        case CacheLoad::unreadable: return "cannot be read and is ignored; every folder is listed.";
        case CacheLoad::cutShort: return "is cut short and is ignored; every folder is listed.";
        case CacheLoad::otherVersion: return "is of another version and is ignored; every folder is listed.";
        case CacheLoad::damaged: return "is damaged and is ignored; every folder is listed.";
        case CacheLoad::noMemory: return "does not fit in memory and is ignored; every folder is listed.";
    }
    return "";
}

// --- Reading ------------------------------------------------------------------------------------

// Room in the listings' blocks; answers nullptr when memory cannot be had.
char* storeRoom(Heap& heap, CachedListings& listings, size_t size) {
    if (size > listings.spareSize) {
        size_t blockSize = size > storeBlockSize / 4 ? size : storeBlockSize;
        auto* block = static_cast<CacheBlock*>(tryAllocateZeroed(heap, sizeof(CacheBlock) + blockSize));
        if (!block) return nullptr;
        block->next = listings.blocks;
        listings.blocks = block;
        char* room = reinterpret_cast<char*>(block + 1);
        if (blockSize != storeBlockSize) return room;  // a large record keeps its block to itself
        listings.spare = room;
        listings.spareSize = blockSize;
    }
    char* room = listings.spare;
    listings.spare += size;
    listings.spareSize -= size;
    return room;
}

void freeListings(Heap& heap, CachedListings* listings) {
    if (!listings) return;
    for (CacheBlock* block = listings->blocks; block;) {
        CacheBlock* next = block->next;
        release(heap, block);
        block = next;
    }
    if (listings->folders) release(heap, listings->folders);
    if (listings->buckets) release(heap, listings->buckets);
    release(heap, listings);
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
            if (counted) checksum = checksumOf(checksum, out, part);
            pieceUsed += part;
            out += part;
            size -= part;
        }
        return true;
    }
};

// Whether a record's entry bytes hold exactly count entries, each attributes, a name of at most
// maxTextLength bytes and its zero byte.
bool entriesAreWhole(const char* entries, uint32_t count, uint32_t bytes) {
    uint32_t at = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (bytes - at < 4 + 2) return false;
        at += 4;
        const void* zero = std::memchr(entries + at, 0, bytes - at);
        if (!zero) return false;
        uint32_t nameLength = uint32_t(static_cast<const char*>(zero) - (entries + at));
        if (nameLength == 0 || nameLength > maxTextLength) return false;
        at += nameLength + 1;
    }
    return at == bytes;
}

bool addFolder(Heap& heap, CachedListings& listings, const CachedFolder& folder) {
    if (listings.count == listings.capacity) {
        uint32_t grown = listings.capacity ? listings.capacity * 2 : 256;
        if (grown > UINT32_MAX / 4 || size_t(grown) > SIZE_MAX / sizeof(CachedFolder)) return false;
        auto* folders = static_cast<CachedFolder*>(tryAllocateZeroed(heap, size_t(grown) * sizeof(CachedFolder)));
        if (!folders) return false;
        if (listings.folders) {
            std::memcpy(folders, listings.folders, size_t(listings.count) * sizeof(CachedFolder));
            release(heap, listings.folders);
        }
        listings.folders = folders;
        listings.capacity = grown;
    }
    listings.folders[listings.count++] = folder;
    return true;
}

// The first record of a path wins, unless a later one also knows the folder's identity.
bool buildBuckets(Platform& platform, Heap& heap, CachedListings& listings) {
    uint32_t bucketCount = 16;
    while (bucketCount < listings.count * 2 && bucketCount < (1u << 30)) bucketCount *= 2;
    listings.buckets = static_cast<uint32_t*>(tryAllocateZeroed(heap, size_t(bucketCount) * sizeof(uint32_t)));
    if (!listings.buckets) return false;
    listings.bucketMask = bucketCount - 1;
    for (uint32_t i = 0; i < listings.count; ++i) {
        CachedFolder& folder = listings.folders[i];
        uint32_t* link = &listings.buckets[folder.hash & listings.bucketMask];
        bool placed = false;
        while (*link) {
            CachedFolder& other = listings.folders[*link - 1];
            if (other.hash == folder.hash && platform.compareNoCase(other.path, folder.path) == 0) {
                if (!other.identityKnown && folder.identityKnown) {
                    folder.nextInBucket = other.nextInBucket;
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

CacheLoad readListings(Platform& platform, Heap& heap, PieceReader& reader, uint64_t size, CachedListings& listings) {
    char header[headerSize];
    if (!reader.take(header, headerSize)) return reader.readFailed ? CacheLoad::unreadable : CacheLoad::cutShort;
    if (std::memcmp(header, headerMagic, sizeof headerMagic) != 0) return CacheLoad::damaged;
    if (get32(header + 8) != formatVersion) return CacheLoad::otherVersion;
    if (size < headerSize + trailerSize) return CacheLoad::cutShort;
    const uint64_t recordsEnd = size - trailerSize;
    uint64_t at = headerSize;
    char fixed[recordFixedSize];
    while (at < recordsEnd) {
        char lengthBytes[4];
        if (recordsEnd - at < 4 + recordFixedSize || !reader.take(lengthBytes, 4)) break;
        uint32_t pathLength = get32(lengthBytes);
        if (pathLength > maxTextLength || recordsEnd - at - 4 < uint64_t(pathLength) + recordFixedSize - 4)
            return CacheLoad::cutShort;
        char path[textBufferSize];
        if (!reader.take(path, pathLength) || !reader.take(fixed + 4, recordFixedSize - 4)) break;
        path[pathLength] = '\0';
        CachedFolder folder{};
        folder.pathLength = pathLength;
        folder.lastWriteTime = get64(fixed + 4);
        folder.listedAt = get64(fixed + 12);
        folder.attributes = get32(fixed + 20);
        folder.volumeSerial = get32(fixed + 24);
        uint32_t identityFlag = get32(fixed + 28);
        folder.identity.volume = get32(fixed + 32);
        folder.identity.index = get64(fixed + 36);
        folder.entryCount = get32(fixed + 44);
        folder.entryBytes = get32(fixed + 48);
        if (identityFlag > 1 || folder.entryCount == 0) return CacheLoad::damaged;
        folder.identityKnown = identityFlag == 1;
        at += 4 + pathLength + recordFixedSize - 4;
        if (recordsEnd - at < folder.entryBytes) return CacheLoad::cutShort;
        char* room = storeRoom(heap, listings, size_t(pathLength) + 1 + folder.entryBytes);
        if (!room) return CacheLoad::noMemory;
        std::memcpy(room, path, size_t(pathLength) + 1);
        char* entries = room + pathLength + 1;
        if (!reader.take(entries, folder.entryBytes)) break;
        at += folder.entryBytes;
        if (!entriesAreWhole(entries, folder.entryCount, folder.entryBytes)) return CacheLoad::damaged;
        folder.path = room;
        folder.entries = entries;
        folder.hash = pathHash(platform, path, pathLength);
        if (!addFolder(heap, listings, folder)) return CacheLoad::noMemory;
    }
    if (reader.readFailed) return CacheLoad::unreadable;
    if (at != recordsEnd) return CacheLoad::cutShort;
    uint64_t checksum = reader.checksum;
    char trailer[trailerSize];
    if (!reader.take(trailer, trailerSize, false)) return reader.readFailed ? CacheLoad::unreadable : CacheLoad::cutShort;
    if (std::memcmp(trailer, trailerMagic, sizeof trailerMagic) != 0) return CacheLoad::cutShort;
    if (get32(trailer + 8) != listings.count || get32(trailer + 12) != 0 || get64(trailer + 16) != checksum)
        return CacheLoad::damaged;
    return buildBuckets(platform, heap, listings) ? CacheLoad::loaded : CacheLoad::noMemory;
}

const CachedFolder* findCached(Platform& platform, const CachedListings& listings, const char* path, uint32_t length) {
    uint32_t hash = pathHash(platform, path, length);
    for (uint32_t link = listings.buckets[hash & listings.bucketMask]; link;) {
        const CachedFolder& folder = listings.folders[link - 1];
        // The walk nearly always spells a folder as it did before; the platform's comparison,
        // which costs a conversion, is asked only when the bytes differ.
        if (folder.hash == hash && folder.pathLength == length &&
            (std::memcmp(folder.path, path, length) == 0 || platform.compareNoCase(folder.path, path) == 0))
            return &folder;
        link = folder.nextInBucket;
    }
    return nullptr;
}

// --- Writing ------------------------------------------------------------------------------------

// Hands the file its bytes a block at a time, keeping their checksum.
struct FileWriter {
    BlockWriter blocks;
    uint64_t checksum;

    void put(const char* bytes, size_t size, bool counted = true) {
        if (counted) checksum = checksumOf(checksum, bytes, size);
        blocks.write(bytes, size);
    }
};

struct RecordFields {
    uint64_t lastWriteTime;
    uint64_t listedAt;
    uint32_t attributes;
    uint32_t volumeSerial;
    bool identityKnown;
    FolderIdentity identity;
    uint32_t entryCount;
};

// A new record in memory: the file's record up to its entry bytes, then a u32 that says whether
// the entries follow (1) or a pointer to them does (0).
constexpr size_t newRecordExtra = 4;

char* newRoom(Heap& heap, ListingCache& cache, size_t size) {
    NewBlock* last = cache.lastNew;
    if (!last || last->capacity - last->used < size) {
        size_t blockSize = size > storeBlockSize ? size : storeBlockSize;
        auto* block = static_cast<NewBlock*>(tryAllocateZeroed(heap, sizeof(NewBlock) + blockSize));
        if (!block) return nullptr;
        block->capacity = blockSize;
        if (last) {
            last->next = block;
        } else {
            cache.firstNew = block;
        }
        cache.lastNew = block;
        last = block;
    }
    char* room = reinterpret_cast<char*>(last + 1) + last->used;
    last->used += size;
    return room;
}

// Keeps a record for the new file; entries are copied when inlineEntries, else pointed to.
void keepRecord(Heap& heap, ListingCache& cache, const char* path, uint32_t pathLength, const RecordFields& fields,
                const char* entries, size_t entryBytes, bool inlineEntries) {
    if (cache.failed) return;
    size_t size = 4 + size_t(pathLength) + recordFixedSize - 4 + newRecordExtra + (inlineEntries ? entryBytes : sizeof entries);
    char* at = entryBytes > UINT32_MAX ? nullptr : newRoom(heap, cache, size);
    if (!at) {
        // Without room the new cache cannot be whole; the run goes on without it.
        cache.failed = true;
        return;
    }
    put32(at, pathLength);
    std::memcpy(at + 4, path, pathLength);
    char* fixed = at + pathLength;  // so that fixed + 4 is the first byte after the path
    put64(fixed + 4, fields.lastWriteTime);
    put64(fixed + 12, fields.listedAt);
    put32(fixed + 20, fields.attributes);
    put32(fixed + 24, fields.volumeSerial);
    put32(fixed + 28, fields.identityKnown ? 1 : 0);
    put32(fixed + 32, fields.identityKnown ? fields.identity.volume : 0);
    put64(fixed + 36, fields.identityKnown ? fields.identity.index : 0);
    put32(fixed + 44, fields.entryCount);
    put32(fixed + 48, uint32_t(entryBytes));
    char* tail = fixed + recordFixedSize;
    put32(tail, inlineEntries ? 1 : 0);
    if (inlineEntries) {
        std::memcpy(tail + newRecordExtra, entries, entryBytes);
    } else {
        std::memcpy(tail + newRecordExtra, &entries, sizeof entries);
    }
    ++cache.records;
}

// Writes the kept records to the file in the file's format; answers whether all went out.
bool writeRecords(Platform& platform, ListingCache& cache, char* block) {
    FileWriter writer{{platform, cache.file, block, 0, false}, checksumStart};
    char header[headerSize] = {};
    std::memcpy(header, headerMagic, sizeof headerMagic);
    put32(header + 8, formatVersion);
    writer.put(header, headerSize);
    for (NewBlock* b = cache.firstNew; b && !writer.blocks.failed; b = b->next) {
        const char* at = reinterpret_cast<const char*>(b + 1);
        const char* end = at + b->used;
        while (at < end) {
            uint32_t pathLength = get32(at);
            const char* fixed = at + pathLength;
            uint32_t entryBytes = get32(fixed + 48);
            const char* tail = fixed + recordFixedSize;
            bool inlineEntries = get32(tail) == 1;
            const char* entries = tail + newRecordExtra;
            if (!inlineEntries) std::memcpy(&entries, tail + newRecordExtra, sizeof entries);
            writer.put(at, 4 + size_t(pathLength) + recordFixedSize - 4);
            writer.put(entries, entryBytes);
            at = tail + newRecordExtra + (inlineEntries ? entryBytes : sizeof entries);
        }
    }
    char trailer[trailerSize] = {};
    std::memcpy(trailer, trailerMagic, sizeof trailerMagic);
    put32(trailer + 8, cache.records);
    put64(trailer + 16, writer.checksum);
    writer.put(trailer, trailerSize, false);
    writer.blocks.flush();
    return !writer.blocks.failed && platform.flushFile(cache.file);
}

void releaseNew(Heap& heap, ListingCache& cache) {
    for (NewBlock* block = cache.firstNew; block;) {
        NewBlock* next = block->next;
        release(heap, block);
        block = next;
    }
    cache.firstNew = nullptr;
    cache.lastNew = nullptr;
    if (cache.pending) release(heap, cache.pending);
    cache.pending = nullptr;
}

// A drive root's own state is asked for with its "\": "" and "X:" name the current folder.
void statePathOf(const char* folder, uint32_t length, char* statePath) {
    std::memcpy(statePath, folder, length);
    bool root = length == 0 || folder[length - 1] == ':';
    if (root) statePath[length++] = '\\';
    statePath[length] = '\0';
}

}  // namespace

bool volumeProvesFolderTimes(const VolumeFacts& facts) {
    if (facts.remote) return false;
    return std::strcmp(facts.fileSystem, "NTFS") == 0 || std::strcmp(facts.fileSystem, "ReFS") == 0;
}

CacheLoad loadCachedListings(Platform& platform, Heap& heap, const char* path, CachedListings*& listings) {
    listings = nullptr;
    FileToken file = platform.openForReading(path);
    if (!file) return platform.pathExists(path) ? CacheLoad::unreadable : CacheLoad::missing;
    uint64_t size = 0;
    CacheLoad load = CacheLoad::unreadable;
    auto* loaded = static_cast<CachedListings*>(tryAllocateZeroed(heap, sizeof(CachedListings)));
    char* piece = static_cast<char*>(tryAllocateZeroed(heap, readPiece));
    if (!loaded || !piece) {
        load = CacheLoad::noMemory;
    } else if (!platform.fileSize(file, size)) {
        load = CacheLoad::unreadable;
    } else if (size > largestFile) {
        load = CacheLoad::damaged;
    } else {
        PieceReader reader{platform, file, piece, 0, 0, size, checksumStart, false};
        load = readListings(platform, heap, reader, size, *loaded);
    }
    platform.closeFile(file);
    if (piece) release(heap, piece);
    if (load != CacheLoad::loaded) {
        if (loaded) freeListings(heap, loaded);
        return load;
    }
    listings = loaded;
    return load;
}

void releaseCachedListings(Heap& heap, CachedListings*& listings) {
    freeListings(heap, listings);
    listings = nullptr;
}

void openListingCache(ScanRun& run) {
    if (run.settings.ScanCache != 1) return;
    Platform& platform = *run.platform;
    auto* cache = static_cast<ListingCache*>(tryAllocateZeroed(run.heap, sizeof(ListingCache)));
    if (!cache) {
        debugLine(run, "cannot be had for lack of memory; every folder is listed.");
        return;
    }
    // The list's name with ".cache" behind it, or no cache: a cut name would be another file's.
    static const char suffix[] = ".cache";
    size_t listLength = std::strlen(run.settings.PathFilePath);
    if (listLength + sizeof suffix - 1 <= maxTextLength) {
        std::memcpy(cache->path, run.settings.PathFilePath, listLength);
        std::memcpy(cache->path + listLength, suffix, sizeof suffix);
    } else {
        release(run.heap, cache);
        debugLine(run, "name would be longer than 519 characters; no cache is kept.");
        return;
    }
    run.listingCache = cache;
    CacheLoad load = loadCachedListings(platform, run.heap, cache->path, cache->old);
    if (load != CacheLoad::loaded) debugLine(run, loadText(load));
}

void endCachedListings(ScanRun& run) {
    ListingCache* cache = run.listingCache;
    if (!cache) return;
    Platform& platform = *run.platform;
    char line[160];
    std::snprintf(line, sizeof line, "mavrelScan: the listing cache gave %u of %u folder listings.\n",
                  unsigned(cache->reused), unsigned(cache->listings));
    platform.debugOutput(line);
    // The new file is written now, while the old listings that its reused records point to are
    // still there; it replaces the old file only once the run is complete.
    char* block = cache->failed ? nullptr : static_cast<char*>(tryAllocateZeroed(run.heap, writeBlockSize));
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
    if (block) release(run.heap, block);
    if (!cache->temporaryPath[0]) cache->failed = true;
    releaseNew(run.heap, *cache);
    releaseCachedListings(run.heap, cache->old);
}

void commitListingCache(ScanRun& run) {
    ListingCache* cache = run.listingCache;
    if (!cache) return;
    if (!cache->failed && run.platform->replaceFile(cache->temporaryPath, cache->path)) {
        cache->temporaryPath[0] = '\0';
    } else {
        debugLine(run, "could not be written; the one before stays.");
    }
    dropListingCache(run);
}

void dropListingCache(ScanRun& run) {
    ListingCache* cache = run.listingCache;
    if (!cache) return;
    run.listingCache = nullptr;
    Platform& platform = *run.platform;
    if (cache->file) platform.closeFile(cache->file);
    cache->file = nullptr;
    if (cache->temporaryPath[0]) platform.deleteFile(cache->temporaryPath);
    cache->temporaryPath[0] = '\0';
    releaseCachedListings(run.heap, cache->old);
    releaseNew(run.heap, *cache);
    release(run.heap, cache);
}

ListingScope listingScope(ScanRun& run, const char* baseFolder) {
    ListingScope scope;
    if (!run.listingCache) return scope;
    size_t length = std::strlen(baseFolder);
    if (length > maxTextLength) return scope;
    char statePath[textBufferSize + 1];
    statePathOf(baseFolder, uint32_t(length), statePath);
    VolumeFacts facts;
    if (!run.platform->volumeFacts(statePath, facts)) return scope;
    scope.cacheable = volumeProvesFolderTimes(facts);
    scope.volumeSerial = facts.serial;
    return scope;
}

FolderListing::FolderListing(ScanRun& run, const ListingScope& scope, const char* searchText, uint32_t folderLength,
                             const ListingChain* parent)
    : run_(run), platform_(*run.platform) {
    ListingCache* cache = run.listingCache;
    if (!cache || !scope.cacheable || folderLength > maxTextLength) {
        startSearch(searchText);
        return;
    }
    std::memcpy(path_, searchText, folderLength);
    path_[folderLength] = '\0';
    pathLength_ = folderLength;
    ++cache->listings;
    volumeSerial_ = scope.volumeSerial;
    char statePath[textBufferSize + 1];
    statePathOf(path_, folderLength, statePath);

    // The time is taken before the folder's state is read, so that a change between the two
    // makes the listing racy rather than hidden.
    listedAt_ = platform_.systemTime();
    bool stateRead = platform_.folderState(statePath, state_) != 0;
    if (!stateRead) state_ = FolderState{};
    chain_.linkOnWay = !stateRead || (state_.attributes & attributeReparsePoint) || (parent && parent->linkOnWay);
    uint64_t above = parent ? parent->newest : 0;
    chain_.newest = above > state_.lastWriteTime ? above : state_.lastWriteTime;

    const CachedFolder* record = nullptr;
    if (!chain_.linkOnWay && cache->old) record = findCached(platform_, *cache->old, path_, folderLength);
    if (!parent) {
        // A base folder has no listing above it to prove that its path still leads to the folder
        // that was listed: its identity does.
        identityKnown_ = !chain_.linkOnWay && platform_.folderIdentity(statePath, identity_) != 0;
        chain_.proven = record && identityKnown_ && record->identityKnown && record->identity == identity_;
    } else {
        chain_.proven = parent->proven && !chain_.linkOnWay;
    }

    bool reuse = chain_.proven && record && record->lastWriteTime == state_.lastWriteTime &&
                 record->attributes == state_.attributes && record->volumeSerial == scope.volumeSerial &&
                 chain_.newest < record->listedAt && record->listedAt - chain_.newest > racyListingSteps;
    if (reuse) {
        ++cache->reused;
        cached_ = record;
        nextCached_ = record->entries;
        cachedLeft_ = record->entryCount;
        RecordFields fields{record->lastWriteTime, record->listedAt, record->attributes, record->volumeSerial,
                            record->identityKnown || identityKnown_,
                            identityKnown_ ? identity_ : record->identity, record->entryCount};
        keepRecord(run_.heap, *cache, path_, pathLength_, fields, record->entries, record->entryBytes, false);
        started_ = next();
        return;
    }
    startSearch(searchText);
    if (started_ && !chain_.linkOnWay && !cache->failed) {
        storing_ = true;
        pendingStart_ = cache->pendingUsed;
        store(entry_);
    }
}

void FolderListing::startSearch(const char* searchText) {
    search_ = platform_.findFirst(searchText, entry_);
    started_ = search_ != nullptr;
}

void FolderListing::store(const FoundEntry& entry) {
    ListingCache* cache = run_.listingCache;
    if (!cache || cache->failed) {
        storing_ = false;
        return;
    }
    size_t nameLength = std::strlen(entry.name);
    size_t needed = 4 + nameLength + 1;
    // A folder that holds a link is not stored either: under Wine a link's entry takes its
    // attributes from what it leads to, which can change without this folder's time changing.
    if (nameLength == 0 || nameLength > maxTextLength || (entry.attributes & attributeReparsePoint)) {
        // Such a name cannot be stored as it was seen; the folder is simply not stored.
        storing_ = false;
        cache->pendingUsed = pendingStart_;
        return;
    }
    if (cache->pendingCapacity - cache->pendingUsed < needed) {
        size_t grown = cache->pendingCapacity ? cache->pendingCapacity * 2 : 64 * 1024;
        while (grown - cache->pendingUsed < needed) grown *= 2;
        char* pending = static_cast<char*>(tryAllocateZeroed(run_.heap, grown));
        if (!pending) {
            // Without room the new cache cannot be whole; the run goes on without it.
            cache->failed = true;
            storing_ = false;
            return;
        }
        if (cache->pending) {
            std::memcpy(pending, cache->pending, cache->pendingUsed);
            release(run_.heap, cache->pending);
        }
        cache->pending = pending;
        cache->pendingCapacity = grown;
    }
    char* at = cache->pending + cache->pendingUsed;
    put32(at, entry.attributes);
    std::memcpy(at + 4, entry.name, nameLength + 1);
    cache->pendingUsed += needed;
    ++storedCount_;
}

bool FolderListing::next() {
    if (cached_) {
        if (cachedLeft_ == 0) {
            ended_ = true;
            return false;
        }
        entry_.attributes = get32(nextCached_);
        entry_.name = nextCached_ + 4;
        nextCached_ += 4 + std::strlen(entry_.name) + 1;
        --cachedLeft_;
        return true;
    }
    if (platform_.findNext(search_, entry_)) {
        if (storing_) store(entry_);
        return true;
    }
    ended_ = true;
    return false;
}

FolderListing::~FolderListing() {
    ListingCache* cache = run_.listingCache;
    if (search_) {
        // Only a listing that ran to its end is stored: one cut short by a failing step would
        // stand in for the whole folder on the next run.
        if (storing_ && cache && ended_ && !cache->failed && platform_.searchComplete(search_)) {
            size_t bytes = cache->pendingUsed - pendingStart_;
            RecordFields fields{state_.lastWriteTime, listedAt_, state_.attributes, volumeSerial_, identityKnown_,
                                identity_, storedCount_};
            keepRecord(run_.heap, *cache, path_, pathLength_, fields, cache->pending + pendingStart_, bytes, true);
        }
        platform_.findClose(search_);
    }
    if (storing_ && cache) cache->pendingUsed = pendingStart_;
}
