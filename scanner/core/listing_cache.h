// The cache of folder listings (setting ScanCache): its file beside the path list, and the rules
// that decide when a folder's stored listing may stand in for listing the folder again.
//
// A stored listing is reused only where the file system proves that it cannot have changed:
// the folder's last-write time and attributes are the stored ones, its volume is the same and
// keeps folder times that change with every create, delete and rename of a child, no folder on
// the way down from the scan's base is a link, the base folder is the very folder that was
// listed before, and every folder on the way down, this one included, was last written more
// than two seconds before the stored listing was taken.
#pragma once

#include <cstdint>

#include "scanner/core/heap.h"
#include "scanner/core/platform.h"

struct ScanRun;
struct CachedFolder;

// The stored listing must be younger than the newest folder time on its way down by more than
// this, or a change within the file system's time resolution could hide behind an equal time.
constexpr uint64_t racyListingSteps = 2 * timeStepsPerSecond;

// Whether a volume keeps folder times that change on every create, delete and rename of a
// child: NTFS and ReFS do (and Wine answers "NTFS" for a Unix folder); FAT, exFAT and every
// network drive are always listed.
bool volumeProvesFolderTimes(const VolumeFacts& facts);

// How reading the old cache file ended.
enum class CacheLoad { loaded, missing, unreadable, cutShort, otherVersion, damaged, noMemory };

// Reads a cache file whole; on anything but loaded nothing of it is kept. Answers the status
// and, through listings, the loaded listings (to be freed with releaseCachedListings).
struct CachedListings;
CacheLoad loadCachedListings(Platform& platform, Heap& heap, const char* path, CachedListings*& listings);
void releaseCachedListings(Heap& heap, CachedListings*& listings);

// The run's cache: open before the scan when ScanCache is 1; committed after a complete run,
// dropped on every other end. All three are harmless when the cache is off.
//
// openListingCache reads the old file (ignored as a whole, with a line on the debug output,
// when it is missing, cut short, of another version or unreadable); the scan then keeps the new
// records in memory.
void openListingCache(ScanRun& run);
// Once the scan is over: writes the new records to a temporary file beside the path list and
// frees every listing. The temporary file waits for the commit.
void endCachedListings(ScanRun& run);
// Puts the new file in the old one's place. Trouble leaves the old file and says so on the
// debug output; it never changes the run's outcome.
void commitListingCache(ScanRun& run);
// Removes the new file. It allocates nothing, so the out-of-memory end can call it.
void dropListingCache(ScanRun& run);

// One scan's base folder: whether its volume's folder times can prove a listing unchanged.
struct ListingScope {
    bool cacheable = false;
    uint32_t volumeSerial = 0;
};
ListingScope listingScope(ScanRun& run, const char* baseFolder);

// What the walk knows about a folder on its way down.
struct ListingChain {
    // The base folder is the very folder that was listed before, and every folder from it down to
    // this one could be read: the precondition for reusing any stored listing below.
    bool proven = false;
    // This folder or one above it within the scan is a link, or could not be read: nothing at or
    // below it is stored or reused, since a link's target can change without its time changing.
    bool linkOnWay = false;
    // The newest last-write time from the base down to this folder.
    uint64_t newest = 0;
};

// The listing of one folder, from the platform's directory search or from the cache; what
// follows the listing cannot tell which. A listing taken from the platform is stored in the new
// cache once it has run to its end; one taken from the cache is stored again as it was.
class FolderListing {
public:
    // searchText is the folder's path (folderLength bytes), "\" and "*.*". parent is the chain of
    // the folder that holds this one, none for a scan's base folder.
    FolderListing(ScanRun& run, const ListingScope& scope, const char* searchText, uint32_t folderLength,
                  const ListingChain* parent);
    ~FolderListing();
    FolderListing(const FolderListing&) = delete;
    FolderListing& operator=(const FolderListing&) = delete;

    bool started() const { return started_; }
    const FoundEntry& entry() const { return entry_; }
    bool next();
    const ListingChain& chain() const { return chain_; }
    // The folder's own attributes as they are now, when they could be read; 0 otherwise.
    uint32_t currentAttributes() const { return state_.attributes; }

private:
    void startSearch(const char* searchText);
    void store(const FoundEntry& entry);

    ScanRun& run_;
    Platform& platform_;
    FoundEntry entry_;
    ListingChain chain_;
    FolderState state_;
    bool started_ = false;
    bool ended_ = false;
    SearchToken search_ = nullptr;
    // A reused listing: the stored record and where the next entry lies in it.
    const CachedFolder* cached_ = nullptr;
    const char* nextCached_ = nullptr;
    uint32_t cachedLeft_ = 0;
    // A listing being stored: where its entries begin on the cache's stack of open listings.
    bool storing_ = false;
    size_t pendingStart_ = 0;
    uint32_t storedCount_ = 0;
    uint64_t listedAt_ = 0;
    bool identityKnown_ = false;
    FolderIdentity identity_;
    uint32_t volumeSerial_ = 0;
    char path_[textBufferSize];
    uint32_t pathLength_ = 0;
};
