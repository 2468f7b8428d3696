// The listing cache's file format: the one place that knows where each field of the file lies.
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
#pragma once

#include <cstddef>
#include <cstdint>

#include "scanner/core/fnv1a.h"
#include "scanner/core/platform.h"

constexpr uint32_t listingFileHeaderSize = 16;
constexpr uint32_t listingFileTrailerSize = 24;
// A record's path length, before its path.
constexpr uint32_t recordPathLengthSize = 4;
// A record's fields between its path and its entries.
constexpr uint32_t recordFieldsSize = 8 + 8 + 4 + 4 + 4 + 4 + 8 + 4 + 4;

// The checksum of the file's bytes before its trailer.
constexpr uint64_t listingChecksumStart = fnv1a64Start;
inline uint64_t listingChecksum(uint64_t checksum, const char* bytes, size_t size) {
    return fnv1a64(checksum, bytes, size);
}

// One stored listing: the fields of its record, apart from the path and the entry bytes.
struct ListingRecord {
    uint32_t pathLength = 0;
    uint64_t lastWriteTime = 0;
    uint64_t listedAt = 0;  // when the listing was taken
    uint32_t attributes = 0;
    uint32_t volumeSerial = 0;
    // Base folders only: the folder's identity when the listing was taken.
    bool identityKnown = false;
    FolderIdentity identity;
    uint32_t entryCount = 0;
    uint32_t entryBytes = 0;
};

// The bytes of a record before its entries: path length, path and fields.
inline size_t recordHeadSize(uint32_t pathLength) {
    return recordPathLengthSize + size_t(pathLength) + recordFieldsSize;
}

// Writes a record's head (recordHeadSize bytes) for record and its path.
void encodeRecordHead(const ListingRecord& record, const char* path, char* out);
// The path length at the start of a record's head.
uint32_t decodeRecordPathLength(const char* in);
// Reads the fields behind the path (recordFieldsSize bytes) into record; answers false for
// fields that no writer of this format gives (an identity flag other than 0 and 1, no entries).
bool decodeRecordFields(const char* in, ListingRecord& record);

// An entry in a record: u32 attributes, the name, a zero byte.
inline size_t entrySize(size_t nameLength) { return 4 + nameLength + 1; }
void encodeEntry(uint32_t attributes, const char* name, size_t nameLength, char* out);
// Reads the entry at in into entry (whose name then points into in) and answers the next one.
const char* decodeEntry(const char* in, FoundEntry& entry);
// Whether a record's entry bytes hold exactly count entries, each with a name of 1 to
// maxTextLength bytes.
bool entriesAreWhole(const char* entries, uint32_t count, uint32_t bytes);

enum class HeaderCheck { ours, notOurs, otherVersion };
void encodeHeader(char* out);
HeaderCheck decodeHeader(const char* in);

enum class TrailerCheck { agrees, notATrailer, disagrees };
void encodeTrailer(uint32_t recordCount, uint64_t checksum, char* out);
// Whether the trailer at in closes a file of recordCount records whose bytes gave checksum.
TrailerCheck checkTrailer(const char* in, uint32_t recordCount, uint64_t checksum);
