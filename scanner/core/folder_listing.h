// The listing that every scan asks for: a folder's entries from the platform's directory search
// or from the listing cache, and the one rule that decides when a stored listing may stand in
// for the search.
//
// A stored listing is reused only where the file system proves that it cannot have changed:
// the folder's last-write time, change time and attributes are the stored ones, its volume is
// the same and keeps folder times that change with every create, delete and rename of a child,
// no folder on the way down from the scan's base is a link, the base folder is the very folder
// that was listed before, and every folder on the way down, this one included, was last written
// and last changed more than two seconds before the stored listing was taken. A program can put
// a last-write time back; the change time it cannot, and it moves on with every change of the
// folder's own record, a time set or a rename among them: so a folder that another has taken the
// place of, or whose time was put back, or any folder below one of them, is listed again.
#pragma once

#include <cstddef>
#include <cstdint>

#include "scanner/core/listing_file.h"
#include "scanner/core/platform.h"
#include "scanner/core/scan_context.h"

struct ListingCache;
struct StateAhead;
struct StoredListing;
struct TakenListing;

// A folder of "" or "X:" is walked as the root of its drive (its search text is "\*.*" or
// "X:\*.*"), but on its own such a path names the drive's current folder: the folder itself is
// asked for with a "\" behind it. Copies folder (length bytes) so into out, which holds
// textBufferSize + 1 bytes.
void folderItselfPath(const char* folder, uint32_t length, char* out);

// The stored listing must be younger than the newest folder time on its way down by more than
// this, or a change within the file system's time resolution could hide behind an equal time.
constexpr uint64_t racyListingSteps = 2 * timeStepsPerSecond;

// Whether a volume keeps folder times that change on every create, delete and rename of a
// child: NTFS and ReFS do (and Wine answers "NTFS" for a Unix folder); FAT, exFAT and every
// network drive are always listed.
bool volumeProvesFolderTimes(const VolumeFacts& facts);

// The volume of one scan's base folder: whether its folder times can prove a listing unchanged.
struct ScanVolume {
    bool provesFolderTimes = false;
    uint32_t serial = 0;
};
// Without a listing cache open, or when the volume cannot be asked, nothing is proven.
ScanVolume scanVolume(ScanContext& scan, const char* baseFolder);

// What the cache knows of the way from a scan's base folder down to a folder, this one included.
struct WayDown {
    // The base folder is the very folder that was listed before, and every folder from it down to
    // this one could be read: the precondition for reusing any stored listing below.
    bool proven = false;
    // This folder or one above it within the scan proves nothing: it is a link (whose target can
    // change without its time changing), its state could not be read, or it has no change time.
    // Nothing at or below it is kept or reused.
    bool unprovable = false;
    // The newest last-write or change time from the base down to this folder.
    uint64_t newest = 0;
};

// A folder as it is now.
struct FolderNow {
    bool stateRead = false;
    FolderState state;  // all zero when it could not be read
    // Base folders only, and only off a link: the folder's identity, when it could be read.
    bool identityKnown = false;
    FolderIdentity identity;
};

// Whether a folder can prove nothing, or lies below one that cannot, within the scan.
bool unprovableOnWay(const FolderNow& folder, const WayDown* above);

struct TrustDecision {
    WayDown way;  // what the folders below this one build on
    bool reuse = false;
};
// The trust rule: whether stored (none when the old cache has no listing of the folder) may stand
// in for listing the folder now, given the way down above it (none for a scan's base folder) and
// the serial number of the scan's volume.
TrustDecision trustStoredListing(const ListingRecord* stored, const FolderNow& folder, const WayDown* above,
                                 uint32_t volumeSerial);

// The listing of one folder; what follows the listing cannot tell where it came from. A listing
// taken from the platform is kept for the new cache once it has run to its end; one taken from
// the cache is kept again as it was.
class FolderListing {
public:
    // folder is the folder's path (folderLength bytes, zero-terminated). above is the way down
    // to the folder that holds this one, none for a scan's base folder. Only the folder's own
    // state is read here; nothing is listed before start.
    FolderListing(ScanContext& scan, const ScanVolume& volume, const char* folder, uint32_t folderLength,
                  const WayDown* above);
    ~FolderListing();
    FolderListing(const FolderListing&) = delete;
    FolderListing& operator=(const FolderListing&) = delete;

    // The folder's own attributes as they are now, when the cache read them; 0 otherwise.
    uint32_t currentAttributes() const { return folder_.state.attributes; }
    // What the listings of the folders inside this one build on.
    const WayDown& wayDown() const { return way_; }

    // A tree walk that will enter the folders of this listing says so before start: when the
    // listing is reused, the states of those folders are read ahead (folder_state_ahead.h).
    void foreseeInnerFolders(StateAhead& ahead);

    // The listing is one that the read-ahead took whole (read_ahead.h), not the platform's
    // search; the listing owns its bytes from now on. Only without the cache.
    void readFrom(const TakenListing& taken);

    // Begins the listing with searchText (the folder's path, "\" and "*.*"); answers whether
    // there is a first entry.
    bool start(const char* searchText);
    const FoundEntry& entry() const { return entry_; }
    bool next();

private:
    void keep(const FoundEntry& entry);
    bool nextTaken();

    Platform& platform_;
    // The scan's cache; none when it has none.
    ListingCache* cache_;
    FoundEntry entry_;
    // Whether the cache looks at this folder at all (it is open and the volume proves times).
    bool cached_ = false;
    FolderNow folder_;
    WayDown way_;
    const StoredListing* stored_ = nullptr;
    bool reuse_ = false;
    bool ended_ = false;
    SearchToken search_ = nullptr;
    // The states read ahead that foresaw this listing's folders, and where they begin among the
    // foreseen folders; none when nothing was foreseen.
    StateAhead* stateAhead_ = nullptr;
    uint32_t foreseenMark_ = 0;
    // A listing taken from the read-ahead: its records, and where the next one lies.
    char* taken_ = nullptr;
    Heap* takenHeap_ = nullptr;
    uint32_t takenUsed_ = 0;
    uint32_t takenAt_ = 0;
    // A reused listing: where the next entry lies in the stored one, and how many are left.
    const char* nextStored_ = nullptr;
    uint32_t storedLeft_ = 0;
    // A listing being kept for the new cache: where its entries begin among the open ones.
    bool keeping_ = false;
    size_t entriesStart_ = 0;
    // The new record: the folder's path (copied, as the walk's buffer moves on) and fields.
    ListingRecord record_;
    char path_[textBufferSize];
};
