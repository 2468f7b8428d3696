// Helper threads that read for a tree walk.
#include "scanner/core/walk_ahead.h"

uint32_t startHelperThreads(HelperThreads& threads, Platform& platform, uint32_t wanted, HelperWork work,
                            void* context) {
    threads.platform = &platform;
    threads.stop.store(false);
    threads.guard = platform.makeGuard();
    if (!threads.guard) return 0;
    if (wanted > mostReadAheadHelpers) wanted = mostReadAheadHelpers;
    for (uint32_t i = 0; i < wanted; ++i) {
        HelperToken helper = platform.startHelper(work, context);
        if (!helper) break;
        threads.helpers[threads.count++] = helper;
    }
    return threads.count;
}

void stopHelperThreads(HelperThreads& threads) {
    if (threads.count == 0) return;
    Platform& platform = *threads.platform;
    platform.enterGuard(threads.guard);
    threads.stop.store(true);
    platform.wakeAllInGuard(threads.guard);
    platform.leaveGuard(threads.guard);
    for (uint32_t i = 0; i < threads.count; ++i) platform.joinHelper(threads.helpers[i]);
    threads.count = 0;
}

void endHelperThreads(HelperThreads& threads) {
    stopHelperThreads(threads);
    if (threads.guard) threads.platform->dropGuard(threads.guard);
    threads.guard = nullptr;
}
