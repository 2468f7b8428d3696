// The run's cache of folder listings (setting ScanCache): the index of the listings that the old
// file holds, the records of the new file while the scan walks, and the run's open, commit and
// drop of the file beside the path list. When a stored listing may be used is decided in
// folder_listing.h; where each byte of the file lies, in listing_file.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "scanner/core/heap.h"
#include "scanner/core/listing_file.h"
#include "scanner/core/platform.h"

// A stored listing as the index holds it: its record, its path, and its entries in the file's
// own entry layout, so that a reused entry's name is used in place.
struct StoredListing {
    ListingRecord record;
    const char* path;
    const char* entries;
    uint32_t hash;
    uint32_t nextInBucket;  // index + 1 of the next listing in the bucket; 0 ends the chain
};

// The listings of an old cache file, found by the exact bytes of their paths.
struct ListingIndex;

// How reading the old cache file ended.
enum class CacheLoad {
    loaded,
    missing,
    unreadable,
    cutShort,
    otherVersion,
    otherCodePage,
    otherNameFormat,
    damaged,
    noMemory
};

// Reads a cache file whole; on anything but loaded nothing of it is kept. Answers the status
// and, through index, the loaded listings (to be freed with releaseListingIndex).
CacheLoad loadListingIndex(Platform& platform, Heap& heap, const char* path, ListingIndex*& index);
void releaseListingIndex(Heap& heap, ListingIndex*& index);

// The run's cache: the old file's index and the new file's records. The new records are kept in
// memory while the scan walks and written once it is over: a file made during the walk could
// turn up in a listing of its own folder and make the list differ from a run without the cache.
struct ListingCache;

// The run's cache, in the order a run uses it; all four are harmless when the cache is off.
//
// openListingCache, before the scan when ScanCache is 1, makes the cache of the path list at
// pathListPath and reads its old file (ignored as a whole, with a line on the debug output, when
// it is missing, cut short, of another version, spelt in another code page or name format, or
// unreadable). Answers none, after a line on the debug output, when no cache can be kept.
ListingCache* openListingCache(Platform& platform, Heap& heap, const char* pathListPath);
// Once the scan is over: writes the new records to a temporary file beside the path list and
// frees every listing. The temporary file waits for the commit.
void writeListingCache(ListingCache* cache);
// After a complete run: puts the new file in the old one's place and frees the cache. Trouble
// leaves the old file and says so on the debug output; it never changes the run's outcome.
void commitListingCache(ListingCache*& cache);
// On every other end: removes the new file and frees the cache.
void dropListingCache(ListingCache*& cache);
// The process ends at once (memory ran out): closes and removes the new file and frees nothing,
// as the listings being walked may still refer to the cache. It allocates nothing.
void abandonListingCache(ListingCache* cache);

// What the folder listings ask of the run's cache while the scan walks.
//
// The old file's listing of path (length bytes), spelt exactly so; none without one.
const StoredListing* findStoredListing(const ListingCache& cache, const char* path, uint32_t length);
// Counts a folder listed while the cache was open, and whether the cache gave its listing.
void countListing(ListingCache& cache, bool reused);
// Whether the new file can still be whole; once memory ran short, nothing more is kept.
bool keepsNewRecords(const ListingCache& cache);

// A new record of a listing the cache gave: its entries are the old listing's, not copied.
void keepReusedRecord(ListingCache& cache, const char* path, const ListingRecord& record, const char* entries);

// The entries of the listings that the platform is still giving, innermost last: a folder's
// listing is interrupted by the listings of the folders inside it, which end first.
//
// Where the next listing's entries begin.
size_t openEntries(const ListingCache& cache);
// Appends an entry; answers false when memory ran short (the new file is then given up).
bool keepEntry(ListingCache& cache, const FoundEntry& entry, size_t nameLength);
// A listing that ran to its end: its record with the entries kept from start on.
void keepListedRecord(ListingCache& cache, const char* path, ListingRecord record, size_t start);
// Forgets the entries from start on.
void dropEntries(ListingCache& cache, size_t start);
