// Reading folders ahead of a tree walk on helper threads. The walk itself stays on the scan's
// thread and decides everything it does today; the read-ahead only has the listings of the folders
// it will enter next ready by the time it enters them.
//
// Which folders: when the walk takes a folder's listing, the folders of that listing that the walk
// will enter (folders that are no links, within the path length, named by no skip folder) are
// noted in the order the walk will enter them, in front of those it already knew, since it enters
// them first. The first of these not yet asked for are given to the helpers, at most
// readAheadFolders at a time, each read whole into a buffer of readAheadFolderBytes; the helpers
// take them in the order they were asked for. A folder the walk reaches before any helper began
// it, or one it did not foresee (a link, a base folder), the walk reads whole itself, as a helper
// would; one a helper is reading it waits for. A listing that does not fit its buffer, or any
// folder when every buffer is in use, is listed by the walk itself as without read-ahead.
#pragma once

#include <cstdint>

#include "scanner/core/heap.h"
#include "scanner/core/platform.h"
#include "scanner/core/scan_context.h"
#include "scanner/core/string_list.h"
#include "scanner/core/walk_ahead.h"

struct ReadAhead;

// At most this many folders are asked for or read and not yet taken, each of at most this many
// bytes of listing: 32 x 64 KiB, 2 MiB in all.
constexpr uint32_t readAheadFolders = 32;
constexpr uint32_t readAheadFolderBytes = 64 * 1024;
// The most helper threads a walk is given by the machine (mostReadAheadHelpers is the most it can
// use): under Wine four threads list a tree about as fast as more, and more only wait for one
// another in the file system's locks and Wine's server.
constexpr uint32_t machineReadAheadHelpers = 4;

// The helpers a scan uses on a machine of processors: one processor is the scan's own, so one
// processor gives none, and the walk runs on one thread.
uint32_t readAheadHelpersFor(uint32_t processors);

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

// The listing of the folder (path, length bytes) that the walk enters now. false when the walk is
// to list it with the platform's search itself; taken otherwise, and the walk is to tell
// foreseeFolders what it holds once the listing has begun.
bool takeListing(ReadAhead& readAhead, const char* path, uint32_t length, TakenListing& taken);
// The folders of a taken listing that the walk will enter are read ahead.
void foreseeFolders(ReadAhead& readAhead, const char* path, uint32_t length, const TakenListing& taken);
