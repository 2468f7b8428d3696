// The lock that lets one run at a time work in a program folder: a scheduled run and a manual
// one of the same folder would otherwise both close mavrel, both rewrite the list and both start
// mavrel again.
#pragma once

#include <cstddef>

#include "scanner/core/platform.h"

// "mavrelScan-" and 16 hexadecimal digits, and the zero byte.
constexpr size_t runLockNameSize = 28;

// The lock's name for a program folder: "mavrelScan-" and the 64-bit FNV-1a hash of the folder's
// full path, upper-cased by the platform, as 16 lower-case hexadecimal digits. Spellings of the
// folder that differ in letter case only give the same name. A name holds no "\" and stays short,
// whatever the folder's length; two folders whose hashes collide merely take turns.
void runLockName(Platform& platform, const char* programFolder, char (&name)[runLockNameSize]);

// Holds the run lock of a program folder from its making until it goes: it waits, without a
// time limit, until no other run holds that lock. An owner on the stack, so that an early return
// cannot leave the lock held.
class RunLock {
public:
    RunLock(Platform& platform, const char* programFolder);
    RunLock(const RunLock&) = delete;
    RunLock& operator=(const RunLock&) = delete;
    ~RunLock();

    // False when the lock could not be had at all.
    bool held() const { return lock_ != nullptr; }

private:
    Platform& platform_;
    LockToken lock_ = nullptr;
};
