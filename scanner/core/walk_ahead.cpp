// Helper threads that read for a tree walk.
#include "scanner/core/walk_ahead.h"

// Runs helper threads around one guard that has to outlive them: it is made before the first start
// and dropped only after the last join. A failed start ends the starting early but keeps the
// helpers already running, so the count answered may be below the number wanted.
bool makeHelperGuard(HelperThreads& threads, Platform& platform) {
    threads.platform = &platform;
    threads.stop.store(false);
    threads.guard = platform.makeGuard();
    return threads.guard != nullptr;
}

bool startHelperThread(HelperThreads& threads, HelperWork work, void* context) {
    if (!threads.guard || threads.count == mostReadAheadHelpers) return false;
    HelperToken helper = threads.platform->startHelper(work, context);
    if (!helper) return false;
    threads.helpers[threads.count++] = helper;
    return true;
}

uint32_t startHelperThreads(HelperThreads& threads, Platform& platform, uint32_t wanted, HelperWork work,
                            void* context) {
    if (!makeHelperGuard(threads, platform)) return 0;
    for (uint32_t i = 0; i < wanted && startHelperThread(threads, work, context); ++i) {
    }
    return threads.count;
}

void stopHelperThreads(HelperThreads& threads) {
    if (threads.count == 0) return;
    Platform& platform = *threads.platform;
    platform.enterGuard(threads.guard);
    // Set under the guard, so that a helper which checks the flag and then waits under the same
    // guard cannot miss the wake.
    threads.stop.store(true);
    platform.wakeAllInGuard(threads.guard);
    platform.leaveGuard(threads.guard);
    for (uint32_t i = 0; i < threads.count; ++i) platform.joinHelper(threads.helpers[i]);
    // A second stop now returns at once. The flag stays set until makeHelperGuard clears it.
    threads.count = 0;
}

void endHelperThreads(HelperThreads& threads) {
    stopHelperThreads(threads);
    if (threads.guard) threads.platform->dropGuard(threads.guard);
    threads.guard = nullptr;
}
