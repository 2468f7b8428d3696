// The listing every scan asks for, and the rule that decides when the listing cache gives it.
#include "scanner/core/folder_listing.h"

#include <cstring>

#include "scanner/core/folder_state_ahead.h"
#include "scanner/core/listing_cache.h"
#include "scanner/core/read_ahead.h"

void folderItselfPath(const char* folder, uint32_t length, char* out) {
    std::memcpy(out, folder, length);
    bool driveRoot = length == 0 || folder[length - 1] == ':';
    if (driveRoot) out[length++] = '\\';
    out[length] = '\0';
}

bool volumeProvesFolderTimes(const VolumeFacts& facts) {
    if (facts.remote) return false;
    return std::strcmp(facts.fileSystem, "NTFS") == 0 || std::strcmp(facts.fileSystem, "ReFS") == 0;
}

ScanVolume scanVolume(ScanContext& scan, const char* baseFolder) {
    ScanVolume volume;
    if (!scan.cache) return volume;
    size_t length = std::strlen(baseFolder);
    if (length > maxTextLength) return volume;
    char itself[textBufferSize + 1];
    folderItselfPath(baseFolder, uint32_t(length), itself);
    VolumeFacts facts;
    if (!scan.platform.volumeFacts(itself, facts)) return volume;
    volume.provesFolderTimes = volumeProvesFolderTimes(facts);
    volume.serial = facts.serial;
    return volume;
}

bool unprovableOnWay(const FolderNow& folder, const WayDown* above) {
    return !folder.stateRead || folder.state.changeTime == 0 || (folder.state.attributes & attributeReparsePoint) ||
           (above && above->unprovable);
}

TrustDecision trustStoredListing(const ListingRecord* stored, const FolderNow& folder, const WayDown* above,
                                 uint32_t volumeSerial) {
    TrustDecision decision;
    WayDown& way = decision.way;
    way.unprovable = unprovableOnWay(folder, above);
    way.newest = above ? above->newest : 0;
    if (folder.state.lastWriteTime > way.newest) way.newest = folder.state.lastWriteTime;
    if (folder.state.changeTime > way.newest) way.newest = folder.state.changeTime;
    if (above) {
        way.proven = above->proven && !way.unprovable;
    } else {
        // A base folder has no listing above it to prove that its path still leads to the folder
        // that was listed: its identity does.
        way.proven = stored && !way.unprovable && folder.identityKnown && stored->identityKnown &&
                     stored->identity == folder.identity;
    }
    decision.reuse = way.proven && stored && stored->lastWriteTime == folder.state.lastWriteTime &&
                     stored->changeTime == folder.state.changeTime && stored->attributes == folder.state.attributes &&
                     stored->volumeSerial == volumeSerial &&
                     way.newest < stored->listedAt && stored->listedAt - way.newest > racyListingSteps;
    return decision;
}

FolderListing::FolderListing(ScanContext& scan, const ScanVolume& volume, const char* folder, uint32_t folderLength,
                             const WayDown* above)
    : platform_(scan.platform), cache_(scan.cache) {
    cached_ = cache_ && volume.provesFolderTimes && folderLength <= maxTextLength;
    if (!cached_) return;
    std::memcpy(path_, folder, folderLength);
    path_[folderLength] = '\0';
    char itself[textBufferSize + 1];
    folderItselfPath(path_, folderLength, itself);

    // A helper may have read the time and state ahead, in the same order.
    FolderStateRead read;
    ForeseenBelow below;
    if (!scan.stateAhead || !takeFolderState(*scan.stateAhead, path_, folderLength, read, below))
        read = readFolderState(platform_, itself);
    record_.pathLength = folderLength;
    record_.volumeSerial = volume.serial;
    record_.listedAt = read.takenAt;
    folder_.stateRead = read.stateRead;
    folder_.state = read.state;
    record_.lastWriteTime = folder_.state.lastWriteTime;
    record_.changeTime = folder_.state.changeTime;
    record_.attributes = folder_.state.attributes;
    bool unprovable = unprovableOnWay(folder_, above);
    if (!unprovable) stored_ = findStoredListing(oldListings(*cache_), path_, folderLength);
    if (!above && !unprovable) folder_.identityKnown = platform_.folderIdentity(itself, folder_.identity) != 0;
    record_.identityKnown = folder_.identityKnown;
    record_.identity = folder_.identity;

    TrustDecision decision = trustStoredListing(stored_ ? &stored_->record : nullptr, folder_, above, volume.serial);
    way_ = decision.way;
    reuse_ = decision.reuse;
    // The folders below were foreseen as the stored listing names them: this listing holds them
    // from now on, or, when it is not reused after all, they are not the walk's next ones.
    if (below.foreseen) {
        if (reuse_) {
            stateAhead_ = scan.stateAhead;
            foreseenMark_ = below.mark;
        } else {
            forgetForeseenStates(*scan.stateAhead, below.mark);
        }
    }
}

void FolderListing::foreseeInnerFolders(StateAhead& ahead) {
    // Not reused, or foreseen already from above.
    if (!reuse_ || stateAhead_) return;
    stateAhead_ = &ahead;
    foreseenMark_ = foreseeStoredFolders(ahead, path_, record_.pathLength, *stored_);
}

void FolderListing::readFrom(const TakenListing& taken) {
    taken_ = taken.bytes;
    takenUsed_ = taken.used;
    takenHeap_ = taken.heap;
}

// The next entry of a taken listing. The lines that the search would have told while it stepped
// to that entry are told now, at the same point of the walk.
bool FolderListing::nextTaken() {
    while (takenAt_ < takenUsed_) {
        ListedRecord record = listedRecordAt(taken_, takenAt_);
        takenAt_ = record.next;
        if (record.kind == listedNote) {
            platform_.tellListingNote(record.text);
            continue;
        }
        entry_.name = record.text;
        entry_.attributes = record.attributes;
        return true;
    }
    ended_ = true;
    return false;
}

bool FolderListing::start(const char* searchText) {
    if (taken_) return nextTaken();
    if (cached_) countListing(*cache_, reuse_);
    if (reuse_) {
        nextStored_ = stored_->entries;
        storedLeft_ = stored_->record.entryCount;
        // The record is kept as it was, with the identity of this run where there is one.
        ListingRecord again = stored_->record;
        again.identityKnown = stored_->record.identityKnown || folder_.identityKnown;
        if (folder_.identityKnown) again.identity = folder_.identity;
        keepReusedRecord(newListings(*cache_), path_, again, stored_->entries);
        return next();
    }
    search_ = platform_.findFirst(searchText, entry_);
    if (!search_) return false;
    if (cached_ && !way_.unprovable && !newListings(*cache_).failed) {
        keeping_ = true;
        entriesStart_ = openEntries(newListings(*cache_));
        keep(entry_);
    }
    return true;
}

void FolderListing::keep(const FoundEntry& entry) {
    if (!cache_ || newListings(*cache_).failed) {
        keeping_ = false;
        return;
    }
    size_t nameLength = std::strlen(entry.name);
    // A folder that holds a link is not kept either: under Wine a link's entry takes its
    // attributes from what it leads to, which can change without this folder's time changing.
    // A name that cannot be stored as it was seen keeps the folder out too.
    if (nameLength == 0 || nameLength > maxTextLength || (entry.attributes & attributeReparsePoint)) {
        keeping_ = false;
        dropEntries(newListings(*cache_), entriesStart_);
        return;
    }
    if (!keepEntry(newListings(*cache_), entry, nameLength)) {
        keeping_ = false;
        return;
    }
    ++record_.entryCount;
}

bool FolderListing::next() {
    if (taken_) return nextTaken();
    if (reuse_) {
        if (storedLeft_ == 0) {
            ended_ = true;
            return false;
        }
        nextStored_ = decodeEntry(nextStored_, entry_);
        --storedLeft_;
        return true;
    }
    if (platform_.findNext(search_, entry_)) {
        if (keeping_) keep(entry_);
        return true;
    }
    ended_ = true;
    return false;
}

FolderListing::~FolderListing() {
    if (stateAhead_) forgetForeseenStates(*stateAhead_, foreseenMark_);
    if (taken_) release(*takenHeap_, taken_);
    if (search_) {
        // Only a listing that ran to its end is kept: one cut short by a failing step would
        // stand in for the whole folder on the next run.
        if (keeping_ && cache_ && ended_ && !newListings(*cache_).failed && platform_.searchComplete(search_))
            keepListedRecord(newListings(*cache_), path_, record_, entriesStart_);
        platform_.findClose(search_);
    }
    if (keeping_ && cache_) dropEntries(newListings(*cache_), entriesStart_);
}
