// A profile file saved as the path list is: the profile functions write into a copy of the old
// file made beside it, and the copy takes the old file's place in one step only once it is known
// to be whole and on disk. A kill, a full disk or any failing call therefore leaves the old file
// byte for byte, never an empty or cut one; the format stays the profile functions' own, and every
// section, key and comment of the file is kept as they keep it.
#pragma once

#include <cstdint>

#include "scanner/core/heap.h"
#include "scanner/core/platform.h"

// A save writes at most this many keys.
constexpr uint32_t maxRewrittenKeys = 16;

struct RewrittenKey {
    const char* section = nullptr;  // the caller's texts, alive until the save ends
    const char* key = nullptr;
    char value[textBufferSize] = {};
};

// Why a save kept the old file; told on the debug output.
enum class RewriteTrouble {
    none,
    oldUnreadable,   // the old file is there but could not be read: a copy would lose its keys
    copyNotMade,     // the copy could not be made or filled (no room, no access)
    keyNotWritten,   // a profile function refused a key
    copyNotWhole,    // the copy read back cut short or without a key it should hold
    notOnDisk,       // the copy could not be flushed
    notReplaced,     // the copy could not take the old file's place
};

struct ProfileRewrite {
    Platform* platform = nullptr;
    Heap* heap = nullptr;
    const char* path = nullptr;
    // The copy while the save runs; empty once it is gone or in the old file's place.
    char copyPath[textBufferSize] = {};
    // The old file's bytes (none when there was no file), to prove the copy kept what it held.
    char* oldBytes = nullptr;
    uint32_t oldSize = 0;
    RewrittenKey keys[maxRewrittenKeys];
    uint32_t keyCount = 0;
    RewriteTrouble trouble = RewriteTrouble::none;
};

// Starts the save of the profile file at path: reads the old file and makes the copy beside it.
// After trouble the later calls do nothing and finishProfileRewrite keeps the old file.
void beginProfileRewrite(ProfileRewrite& save, Platform& platform, Heap& heap, const char* path);
// Writes one key into the copy. section and key must stay alive until the save ends.
void rewriteProfileKey(ProfileRewrite& save, const char* section, const char* key, const char* value);
// Reads the copy back and proves it whole (every line ended, every key written there with its
// value, every section, key and other line of the old file still there), flushes it and puts it
// in the old file's place. On any trouble the copy is removed and the old file stays as it was.
// Answers the trouble, none when the file was replaced.
RewriteTrouble finishProfileRewrite(ProfileRewrite& save);

// The trouble in words, for the debug output: "the copy could not be flushed".
const char* rewriteTroubleText(RewriteTrouble trouble);
