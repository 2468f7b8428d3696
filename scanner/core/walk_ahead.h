// Helper threads that read for a tree walk: their start, stop and join, and the guard they share
// with the scan's thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "scanner/core/platform.h"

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

// Makes the guard and clears the stop flag; false when no guard can be had.
bool makeHelperGuard(HelperThreads& threads, Platform& platform);
// Starts one more helper, running work(context), once the guard is made; false when no thread can
// be started or mostReadAheadHelpers run already.
bool startHelperThread(HelperThreads& threads, HelperWork work, void* context);
// Makes the guard and starts at most wanted (and mostReadAheadHelpers) helpers, each running
// work(context); answers how many run. None run when the guard or the first helper cannot be had.
uint32_t startHelperThreads(HelperThreads& threads, Platform& platform, uint32_t wanted, HelperWork work,
                            void* context);
// Sets the stop flag under the guard, wakes the helpers and waits until every one has returned;
// harmless when none run.
void stopHelperThreads(HelperThreads& threads);
// Stops the helpers and drops the guard.
void endHelperThreads(HelperThreads& threads);
