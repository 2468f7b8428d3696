// Reading folders ahead of a tree walk on helper threads. The walk itself stays on the scan's
// thread and decides everything it does today; the read-ahead only has the listings of the folders
// it will enter next ready by the time it enters them.
//
// Which folders: every folder read, by a helper or by the walk, makes the folders of its listing
// that the walk will enter known at once (the walk's own rule, walkEntersFolder, and no link: links
// are left to the walk's own look when it meets them). Each known folder has its place in the walk's
// order, the positions of the entries on the way down to it, so the known folders stand in the
// order the walk will enter them whichever thread read their parents. A helper always takes the
// earliest known folder that no one has begun, reads it whole and makes its folders known in turn,
// so the helpers run ahead of the walk in its own order, deeper and deeper into the tree.
//
// The walk, entering a folder, takes its listing when a helper has read it, waits when a helper is
// reading it, and reads it itself when no one has begun it or it was not foreseen (a base folder, a
// link, a folder too deep to be given a place). The known folders it has passed without entering
// are dropped. A listing that does not fit a reader's buffer is listed by the walk itself with the
// platform's search, as without read-ahead.
//
// Bounded: at most readAheadListings folders are read or being read and not yet taken, in at most
// readAheadStoreBytes of listings, and at most readAheadKnownFolders folders are known. When the
// listings are at their bound, a folder earlier in the walk's order than the latest one read may
// push that one out, with what is known below it; it is read again if the walk comes to it. So the
// bound never makes the walk wait, and the helpers stay within a window ahead of it.
#pragma once

#include <cstdint>

#include "scanner/core/heap.h"
#include "scanner/core/platform.h"
#include "scanner/core/scan_context.h"
#include "scanner/core/string_list.h"
#include "scanner/core/walk_ahead.h"

struct ReadAhead;

// At most this many folders are read or being read and not yet taken, in a store of this many
// bytes of listings; every reader (each helper and the walk) reads into a buffer of
// readAheadFolderBytes; at most readAheadKnownFolders folders are known ahead of the walk.
constexpr uint32_t readAheadListings = 64;
constexpr uint32_t readAheadStoreBytes = 1024 * 1024;
constexpr uint32_t readAheadFolderBytes = 64 * 1024;
constexpr uint32_t readAheadKnownFolders = 512;
// The most helper threads a walk is given by the machine (mostReadAheadHelpers, in walk_ahead.h,
// is the most it can use): under Wine three helpers read a tree as fast as four or more, which
// only wait for one another in the file system's locks and Wine's server, and each thread there
// costs about 1 MiB of memory of its own.
constexpr uint32_t machineReadAheadHelpers = 3;

// The helpers a scan uses on a machine of processors: one processor is the scan's own, so one
// processor gives none, and the walk runs on one thread.
uint32_t readAheadHelpersFor(uint32_t processors);

// A folder's place in the walk's order: for each folder on the way down from the base folder, the
// position of the next one among the entries of its listing, each written so that comparing the
// bytes compares the walk's order (an earlier entry first, a folder before what lies below it).
// A base folder's place is empty. A place longer than readAheadPlaceBytes is not kept: such a
// deep folder is not read ahead.
constexpr uint32_t readAheadPlaceBytes = 48;
constexpr uint32_t noWalkPlace = UINT32_MAX;
// The place of the entry at position index in the listing of the folder at place (length bytes),
// written behind it; its length, or noWalkPlace when it does not fit or the folder has none.
uint32_t placeOfEntry(unsigned char* place, uint32_t length, uint32_t index);

// A folder's whole listing as the read-ahead gave it, in the run's heap, in the records of
// FolderEntries.
struct TakenListing {
    char* bytes = nullptr;
    uint32_t used = 0;
    Heap* heap = nullptr;
};

// Starts the read-ahead of the tree walks when the scan has helpers and no listing cache open (the
// cache decides per folder whether a folder is listed at all); none otherwise, or when no helper
// could be started. The scan knows the read-ahead until endReadAhead.
ReadAhead* startReadAhead(ScanContext& scan, const StringList& skipFolders);
// Stops the helpers of the scan's read-ahead and frees it; harmless without one.
void endReadAhead(ScanContext& scan);
// Stops the helpers of the scan's read-ahead and waits for them, for an end of the process in
// the middle of a walk: no helper may still be inside the system when the process ends.
void stopReadAhead(ScanContext& scan);

// The listing of the folder (path, length bytes) at place (placeLength bytes) that the walk
// enters now; a base folder has an empty place, and begins a new walk. false when the walk is to
// list the folder with the platform's search itself.
bool takeListing(ReadAhead& readAhead, const char* path, uint32_t length, const unsigned char* place,
                 uint32_t placeLength, TakenListing& taken);
