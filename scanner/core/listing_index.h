// The listings of an old listing cache file, read whole and found by the exact bytes of their
// paths. Where each byte of the file lies is decided in listing_file.h.
#pragma once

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
};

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

// The listing of path (length bytes), spelt exactly so; none without one. Stored listings are
// found by the exact bytes of their paths: in a case-sensitive folder two names equal letter case
// aside are two folders, each with a listing of its own, and the walk spells a folder the same
// way from run to run unless its rules or its names changed.
const StoredListing* findStoredListing(const ListingIndex* index, const char* path, uint32_t length);
