// Folder states read ahead of a tree walk that the listing cache serves, on helper threads. A
// rescan of an unchanged tree lists nothing: per folder it reads the time and the folder's own
// state, and those reads are what it waits for. The folders it will enter next are known from
// the stored listings it reuses, so helpers read their time and state before the walk comes; the
// walk still decides on the scan's thread, when it enters each folder, whether to trust, reuse
// or keep a listing, exactly as it would with the time and state read there.
//
// Which folders: when the walk reuses a stored listing, the folders of it that the walk will
// enter (walkWillEnter) are foreseen, in front of those already foreseen, as the walk enters them
// first; and below each of them, in the walk's order, the folders that its own stored listing
// names, as the walk would enter them if it reuses that listing too, as deep as
// stateAheadBelowFolders allow (a folder's folders all or none). So the helpers are ahead of the
// walk also on the first folder inside each folder, which it enters at once. A folder whose
// listing the walk does not reuse after all lets go of what was foreseen below it. Helpers read
// only among the next stateAheadFolders foreseen folders, the nearest to the walk first. A helper
// takes the time before it reads the state, as the walk would, so a change between the two makes
// the listing racy rather than hidden. A foreseen folder whose state no helper has read yet by the
// time the walk reaches it the walk reads itself, without waiting. A folder the walk did not
// foresee (a base folder, a link, one below a listing it did not reuse) it reads itself.
#pragma once

#include <cstdint>

#include "scanner/core/platform.h"
#include "scanner/core/scan_context.h"
#include "scanner/core/string_list.h"

struct StateAhead;
struct StoredListing;

// Helpers read at most this many folders ahead of the walk: the next ones it will enter, of
// those foreseen. Each foreseen folder is held as 64 bytes and its path until the walk enters it
// (as many as the reused listings on the way down name, and at most stateAheadBelowFolders more
// below each of them, that the walk has not entered yet).
constexpr uint32_t stateAheadFolders = 64;
// Below the folders of a reused listing, at most this many more are foreseen at once from the
// stored listings further down.
constexpr uint32_t stateAheadBelowFolders = 64;

// A folder's own state as read for the listing cache, and the time taken just before it was read,
// which a listing made from it is stamped with: a change between the two makes the listing racy
// rather than hidden.
struct FolderStateRead {
    uint64_t takenAt = 0;
    bool stateRead = false;
    FolderState state;  // all zero when it could not be read
};
// Takes the time, then reads the state of the folder whose own path (folderItselfPath) is itself:
// what the walk does for each folder, and a helper ahead of it.
FolderStateRead readFolderState(Platform& platform, const char* itself);

// Starts the helpers when the scan has helpers and a listing cache open; none otherwise, or when
// no helper could be started. The scan knows the read-ahead until endStateAhead.
StateAhead* startStateAhead(ScanContext& scan, const StringList& skipFolders);
// Stops the helpers of the scan's states read ahead and frees them; harmless without any.
void endStateAhead(ScanContext& scan);
// Stops the helpers and waits for them, for an end of the process in the middle of a walk.
void stopStateAhead(ScanContext& scan);

// What was foreseen below a folder the walk enters: whether its folders are foreseen already, and
// the mark that forgets them (see forgetForeseenStates).
struct ForeseenBelow {
    bool foreseen = false;
    uint32_t mark = 0;
};

// The time and state of the folder at path (length bytes) that the walk enters now, when a
// helper read them; false when the walk is to read them itself. below tells what was foreseen
// below the folder, whether or not its state was read.
bool takeFolderState(StateAhead& ahead, const char* path, uint32_t length, FolderStateRead& read,
                     ForeseenBelow& below);
// The folders of stored, the listing that the walk reuses for the folder at path (length bytes),
// that the walk will enter are foreseen, with what the stored listings foresee below them.
// Answers the mark to forget them by.
uint32_t foreseeStoredFolders(StateAhead& ahead, const char* path, uint32_t length, const StoredListing& stored);
// Forgets the folders foreseen since mark that are still foreseen: for a listing that the walk
// leaves before it entered them all (it stopped), or one it does not reuse after all, below which
// they were foreseen.
void forgetForeseenStates(StateAhead& ahead, uint32_t mark);
