// The name of the lock that keeps runs of one program folder apart.
#include "scanner/core/run_lock.h"

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "scanner/core/fnv1a.h"

void runLockName(Platform& platform, const char* programFolder, char (&name)[runLockNameSize]) {
    // The program folder fits a text buffer: the run refuses a longer one before it gets here.
    char folder[textBufferSize];
    std::snprintf(folder, sizeof folder, "%s", programFolder);
    platform.upperCase(folder);
    uint64_t hash = fnv1a64(fnv1a64Start, folder, std::strlen(folder));
    std::snprintf(name, sizeof name, "mavrelScan-%016" PRIx64, hash);
}

RunLock::RunLock(Platform& platform, const char* programFolder) : platform_(platform) {
    char name[runLockNameSize];
    runLockName(platform, programFolder, name);
    lock_ = platform.holdLock(name);
}

RunLock::~RunLock() {
    if (lock_) platform_.releaseLock(lock_);
}
