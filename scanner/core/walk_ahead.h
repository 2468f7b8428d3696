// What the read-aheads of a tree walk share: the helper threads that read for the walk, and the
// rule that tells which folders of a listing the walk will enter.
#pragma once

#include <atomic>
#include <cstdint>

#include "scanner/core/platform.h"
#include "scanner/core/string_list.h"

// The most helper threads a walk can use.
constexpr uint32_t mostReadAheadHelpers = 8;

// Helper threads that run one piece of work each, the guard they share with the scan's thread,
// and the flag that tells them to stop (looked at under the guard, and between the steps of a
// long read).
struct HelperThreads {
    Platform* platform = nullptr;
    GuardToken guard = nullptr;
    HelperToken helpers[mostReadAheadHelpers] = {};
    uint32_t count = 0;
    std::atomic<bool> stop{false};
};

// Makes the guard and starts at most wanted (and mostReadAheadHelpers) helpers, each running
// work(context); answers how many run. None run when the guard or the first helper cannot be had.
uint32_t startHelperThreads(HelperThreads& threads, Platform& platform, uint32_t wanted, HelperWork work,
                            void* context);
// Sets the stop flag under the guard, wakes the helpers and waits until every one has returned;
// harmless when none run.
void stopHelperThreads(HelperThreads& threads);
// Stops the helpers and drops the guard.
void endHelperThreads(HelperThreads& threads);

// Whether the walk will enter the entry (name, nameLength bytes, attributes) of the folder whose
// path is the first length bytes of path, deciding as the walk does when it meets the entry: a
// folder, no link (the walk looks at where a link leads only when it meets it), neither "." nor
// "..", a path that can be held, and no skip folder naming it. path holds textBufferSize bytes;
// the entry's path is left in it when the answer is true.
bool walkWillEnter(Platform& platform, const StringList& skipFolders, char* path, uint32_t length, const char* name,
                   uint32_t nameLength, uint32_t attributes);
