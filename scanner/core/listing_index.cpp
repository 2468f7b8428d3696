// The listings of an old listing cache file: read whole, checked, and indexed by path.
#include "scanner/core/listing_index.h"

#include <cstring>

#include "scanner/core/text_index.h"

// Owns all that a StoredListing points to: path and entries lie in texts, so they live exactly as
// long as the index. byPath gives positions in listings, not pointers.
struct ListingIndex {
    StoredListing* listings;
    uint32_t count;
    uint32_t capacity;
    // Paths to listings.
    TextIndex byPath;
    // Paths and entries are copied from the file into an arena, not one heap block each.
    Arena texts;
};

namespace {

// A file larger than this is no cache of ours; it is ignored rather than read into memory.
constexpr uint64_t largestFile = uint64_t(1) << 30;
constexpr uint32_t readPiece = 64 * 1024;
constexpr size_t storeBlockSize = 1024 * 1024;

// Also frees an index that was only partly filled, as long as its arena has been made. The struct
// goes last because the others are reached through it.
void freeIndex(Heap& heap, ListingIndex* index) {
    if (!index) return;
    releaseArena(index->texts);
    releaseTextIndex(heap, index->byPath);
    if (index->listings) release(heap, index->listings);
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

    // Fills out completely or answers false, when out may be partly written. readFailed then tells
    // a failed read from the plain end of the file. counted is false for the trailer, which the
    // checksum does not cover.
    bool take(char* out, size_t size, bool counted = true) {
        while (size > 0) {
            if (pieceUsed == pieceFilled) {
                if (left == 0) return false;
                uint32_t want = left < readPiece ? uint32_t(left) : readPiece;
                uint32_t got = platform.readBytes(file, piece, want);
                // left says that bytes remain, so getting none is a failure and not the end. A
                // read that gives fewer than wanted is fine: the loop asks again.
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
            // The checksum runs on from part to part, so it does not depend on where the pieces
            // happen to be cut.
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
        // Capacities run 256, 512 and so on up to 2^29; 2^30 is refused here, so the doubling
        // never wraps. The second test keeps the byte count within size_t.
        if (grown > UINT32_MAX / 4 || size_t(grown) > SIZE_MAX / sizeof(StoredListing)) return false;
        auto* listings = static_cast<StoredListing*>(tryAllocateZeroed(heap, size_t(grown) * sizeof(StoredListing)));
        // The old array is still in place, so the caller can free the index as usual.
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
bool indexByPath(Heap& heap, ListingIndex& index) {
    // Runs once all listings are in. If records 3 and 7 share a path and only 7 knows the
    // identity, the slot changes from 3 to 7; a record 9 of that path then changes nothing.
    // Passed-over records stay in listings but are not found.
    for (uint32_t i = 0; i < index.count; ++i) {
        const StoredListing& listing = index.listings[i];
        bool added = false;
        uint32_t* slot = indexText(heap, index.byPath, listing.path, listing.record.pathLength, i, added);
        if (!slot) return false;
        if (!added && !index.listings[*slot].record.identityKnown && listing.record.identityKnown) *slot = i;
    }
    return true;
}

CacheLoad checkHeader(Platform& platform, PieceReader& reader) {
    char header[listingFileHeaderSize];
    // An empty file, or one of fewer than 16 bytes, ends here as cutShort unless the read itself
    // failed.
    if (!reader.take(header, listingFileHeaderSize)) return reader.readFailed ? CacheLoad::unreadable : CacheLoad::cutShort;
    switch (decodeHeader(header, platform.nameSpelling())) {
        case HeaderCheck::ours: return CacheLoad::loaded;
        case HeaderCheck::notOurs: return CacheLoad::damaged;
        case HeaderCheck::otherVersion: return CacheLoad::otherVersion;
        case HeaderCheck::otherCodePage: return CacheLoad::otherCodePage;
        case HeaderCheck::otherNameFormat: return CacheLoad::otherNameFormat;
    }
    return CacheLoad::damaged;
}

// Reads the record at, which lies before recordsEnd, into the index, and moves at behind it.
// Answers loaded when it was read whole, or why not; a failed read of the file ends the records
// (reader.readFailed), as does what is too short to be a record.
CacheLoad readRecord(Heap& heap, PieceReader& reader, uint64_t& at, uint64_t recordsEnd, ListingIndex& index,
                     bool& ended) {
    // A record holds at least its head and the attributes of one entry.
    const uint64_t smallestRecord = recordHeadSize(0) + 4;
    char lengthBytes[recordPathLengthSize];
    // Ending here answers loaded but leaves at short of recordsEnd, by which readIndex tells that
    // the records are not whole.
    ended = recordsEnd - at < smallestRecord || !reader.take(lengthBytes, recordPathLengthSize);
    if (ended) return CacheLoad::loaded;
    ListingRecord record;
    record.pathLength = decodeRecordPathLength(lengthBytes);
    // Checked before the path is taken, since path is a buffer of fixed size. The subtraction
    // cannot wrap, as at least 56 bytes remain, and the sum is made in 64 bits.
    if (record.pathLength > maxTextLength ||
        recordsEnd - at - recordPathLengthSize < uint64_t(record.pathLength) + recordFieldsSize)
        return CacheLoad::cutShort;
    char path[textBufferSize];
    char fields[recordFieldsSize];
    ended = !reader.take(path, record.pathLength) || !reader.take(fields, recordFieldsSize);
    if (ended) return CacheLoad::loaded;
    path[record.pathLength] = '\0';
    if (!decodeRecordFields(fields, record)) return CacheLoad::damaged;
    at += recordHeadSize(record.pathLength);
    // Comes before the room is asked for, so a wrong entryBytes cannot request more memory than
    // the file has bytes left.
    if (recordsEnd - at < record.entryBytes) return CacheLoad::cutShort;
    // One room holds the path, its zero and the entries: with a path of 5 bytes and 20 bytes of
    // entries it is 26 bytes, and the entries begin at room + 6.
    char* room = tryArenaRoom(index.texts, size_t(record.pathLength) + 1 + record.entryBytes);
    if (!room) return CacheLoad::noMemory;
    std::memcpy(room, path, size_t(record.pathLength) + 1);
    char* entries = room + record.pathLength + 1;
    ended = !reader.take(entries, record.entryBytes);
    if (ended) return CacheLoad::loaded;
    at += record.entryBytes;
    // Must pass before the listing is added, because decodeEntry later relies on each name having
    // its zero.
    if (!entriesAreWhole(entries, record.entryCount, record.entryBytes)) return CacheLoad::damaged;
    if (!addListing(heap, index, StoredListing{record, room, entries})) return CacheLoad::noMemory;
    return CacheLoad::loaded;
}

CacheLoad readIndex(Platform& platform, Heap& heap, PieceReader& reader, uint64_t size, ListingIndex& index) {
    CacheLoad header = checkHeader(platform, reader);
    if (header != CacheLoad::loaded) return header;
    // Below 40 bytes header and trailer do not both fit, and the subtraction that follows could
    // wrap or end before the header. At exactly 40 recordsEnd equals at, and the file simply has
    // no records.
    if (size < listingFileHeaderSize + listingFileTrailerSize) return CacheLoad::cutShort;
    const uint64_t recordsEnd = size - listingFileTrailerSize;
    uint64_t at = listingFileHeaderSize;
    for (bool ended = false; at < recordsEnd && !ended;) {
        CacheLoad record = readRecord(heap, reader, at, recordsEnd, index, ended);
        if (record != CacheLoad::loaded) return record;
    }
    // Asked first because a failed read also leaves at short of recordsEnd and would otherwise be
    // reported as cutShort.
    if (reader.readFailed) return CacheLoad::unreadable;
    if (at != recordsEnd) return CacheLoad::cutShort;
    uint64_t checksum = reader.checksum;
    char trailer[listingFileTrailerSize];
    if (!reader.take(trailer, listingFileTrailerSize, false))
        return reader.readFailed ? CacheLoad::unreadable : CacheLoad::cutShort;
    // index.count is the number of records read, repeated paths included, which is what the
    // trailer counts.
    switch (checkTrailer(trailer, index.count, checksum)) {
        case TrailerCheck::agrees: break;
        case TrailerCheck::notATrailer: return CacheLoad::cutShort;
        case TrailerCheck::disagrees: return CacheLoad::damaged;
    }
    return indexByPath(heap, index) ? CacheLoad::loaded : CacheLoad::noMemory;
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
    // Made before anything can fail into freeIndex, which releases the arena.
    if (loaded) loaded->texts = makeArena(heap, storeBlockSize, storeBlockSize);
    if (!loaded || !piece) {
        load = CacheLoad::noMemory;
    } else if (!platform.fileSize(file, size)) {
        load = CacheLoad::unreadable;
    } else if (size > largestFile) {
        load = CacheLoad::damaged;
    } else {
        // Used and filled both start at 0, so the first take reads a piece.
        PieceReader reader{platform, file, piece, 0, 0, size, listingChecksumStart, false};
        load = readIndex(platform, heap, reader, size, *loaded);
    }
    // Every outcome passes here. The index keeps copies of what it needs, so neither the file nor
    // the piece has to outlive the loading.
    platform.closeFile(file);
    if (piece) release(heap, piece);
    if (load != CacheLoad::loaded) {
        if (loaded) freeIndex(heap, loaded);
        return load;
    }
    index = loaded;
    return load;
}

// Ends every pointer got from findStoredListing. Records kept by keepReusedRecord point to their
// entries too, so when those come from this index it must live until writeNewListings is done.
void releaseListingIndex(Heap& heap, ListingIndex*& index) {
    freeIndex(heap, index);
    index = nullptr;
}

// A null index, as a failed load leaves it, finds nothing, so callers need no case of their own
// for it.
const StoredListing* findStoredListing(const ListingIndex* index, const char* path, uint32_t length) {
    if (!index) return nullptr;
    uint32_t at = findText(index->byPath, path, length);
    return at == notIndexed ? nullptr : &index->listings[at];
}
