// The run's cache of folder listings (setting ScanCache): the old file's index (listing_index.h),
// the new file's records (new_listings.h), and the run's open, write, commit and drop of the file
// beside the path list. When a stored listing may be used is decided in folder_listing.h; where
// each byte of the file lies, in listing_file.h.
#pragma once

#include <cstdint>

#include "scanner/core/heap.h"
#include "scanner/core/listing_index.h"
#include "scanner/core/new_listings.h"
#include "scanner/core/platform.h"

struct ListingCache;

// The run's cache, in the order a run uses it; all of them are harmless without a cache.
//
// openListingCache, before the scan when ScanCache is 1, makes the cache of the path list at
// pathListPath and reads its old file (ignored as a whole, with a line on the debug output, when
// it is missing, cut short, of another version, spelt in another code page or name format, or
// unreadable). Answers none, after a line on the debug output, when no cache can be kept.
ListingCache* openListingCache(Platform& platform, Heap& heap, const char* pathListPath);
// Once the scan is over: writes the new records to a temporary file beside the path list and
// frees every listing. The temporary file waits for the commit, held open so that a run of
// another program folder that shares the list's folder leaves it alone.
void writeListingCache(ListingCache* cache);
// When the path list could not be written: removes the new file, which takes room beside the
// list, and gives up the cache for this run (the old file stays; a line on the debug output says
// so). Answers whether there was a new file to give up, and so a reason to try the list again.
bool giveUpNewListingCache(ListingCache*& cache);
// After a complete run: puts the new file in the old one's place and frees the cache. Trouble
// leaves the old file and says so on the debug output; it never changes the run's outcome.
void commitListingCache(ListingCache*& cache);
// On every other end: removes the new file and frees the cache.
void dropListingCache(ListingCache*& cache);
// The process ends at once (memory ran out): closes and removes the new file and frees nothing,
// as the listings being walked may still refer to the cache. It allocates nothing.
void abandonListingCache(ListingCache* cache);

// What the folder listings ask of the run's cache while the scan walks: the old file's listings,
// the new file's records, and the count of listings and of those the cache gave.
const ListingIndex* oldListings(const ListingCache& cache);
NewListings& newListings(ListingCache& cache);
void countListing(ListingCache& cache, bool reused);
