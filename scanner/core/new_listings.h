// The records of a new listing cache file while the scan walks, and their writing once it is
// over. They are kept in memory rather than written during the walk: a file made during the walk
// could turn up in a listing of its own folder and make the list differ from a run without the
// cache.
#pragma once

#include <cstddef>
#include <cstdint>

#include "scanner/core/heap.h"
#include "scanner/core/listing_file.h"
#include "scanner/core/platform.h"

struct KeptRecord;

struct NewListings {
    Heap* heap = nullptr;
    // Once memory ran short, nothing more is kept: the new file could not be whole.
    bool failed = false;
    // The records in the order their listings ended.
    Arena kept;
    KeptRecord* firstKept = nullptr;
    KeptRecord* lastKept = nullptr;
    uint32_t records = 0;
    // The entries of the listings that the platform is still giving, innermost last: a folder's
    // listing is interrupted by the listings of the folders inside it, which end first.
    char* pending = nullptr;
    size_t pendingUsed = 0;
    size_t pendingCapacity = 0;
};

NewListings makeNewListings(Heap& heap);
// Frees every record and entry.
void releaseNewListings(NewListings& listings);

// A record of a listing the cache gave: its entries are the old listing's, not copied.
void keepReusedRecord(NewListings& listings, const char* path, const ListingRecord& record, const char* entries);

// Where the next listing's entries begin among the open ones.
inline size_t openEntries(const NewListings& listings) { return listings.pendingUsed; }
// Appends an entry; answers false when memory ran short (the new file is then given up).
bool keepEntry(NewListings& listings, const FoundEntry& entry, size_t nameLength);
// A listing that ran to its end: its record with the entries kept from start on.
void keepListedRecord(NewListings& listings, const char* path, ListingRecord record, size_t start);
// Forgets the entries from start on.
inline void dropEntries(NewListings& listings, size_t start) { listings.pendingUsed = start; }

// Writes the records to file in the file's format, a block (writeBlockSize bytes) at a time, and
// flushes it; answers whether all of it went out.
bool writeNewListings(Platform& platform, const NewListings& listings, FileToken file, char* block);
