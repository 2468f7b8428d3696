// What the scanners work with: the small context of one scan, made by the run for the scan stage.
#pragma once

#include "scanner/core/heap.h"
#include "scanner/core/platform.h"
#include "scanner/core/string_list.h"

class ProgressSink;
class ScanObserver;
struct ListingCache;
struct ReadAhead;
struct StateAhead;

struct ScanContext {
    Platform& platform;
    Heap& heap;
    // The new path list, which the scanners append their matches to.
    StringList& output;
    // The display the scanners report to; none when progress is off.
    ProgressSink* progress = nullptr;
    // A check of the rules that is told where every path comes from; none in a run that writes
    // the list.
    ScanObserver* observer = nullptr;
    // The cache of folder listings while the run has one open (ScanCache 1).
    ListingCache* cache = nullptr;
    // Set once the display answered stop: every walk ends at its next entry.
    bool stopped = false;
    // How many helper threads read folders ahead of the tree walks (0: the walks read them
    // themselves), and the read-ahead while the tree walks run.
    uint32_t readAheadHelpers = 0;
    ReadAhead* readAhead = nullptr;
    // The folder states read ahead while the tree walks run with the listing cache.
    StateAhead* stateAhead = nullptr;
};
