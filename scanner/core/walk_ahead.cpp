// What the read-aheads of a tree walk share: helper threads and the rule of the folders entered.
#include "scanner/core/walk_ahead.h"

#include <cstring>

#include "common/text_limits.h"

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

bool walkWillEnter(Platform& platform, const StringList& skipFolders, char* path, uint32_t length, const char* name,
                   uint32_t nameLength, uint32_t attributes) {
    if (!(attributes & attributeDirectory) || (attributes & attributeReparsePoint) || isDotOrDotDot(name) ||
        length + 1 + nameLength > maxTextLength)
        return false;
    path[length] = '\\';
    std::memcpy(path + length + 1, name, nameLength);
    path[length + 1 + nameLength] = '\0';
    for (uint32_t i = 0; i < skipFolders.count; ++i) {
        if (platform.compareNoCase(skipFolders.items[i], path) == 0) return false;
    }
    return true;
}
