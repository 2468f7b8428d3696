// Whole-file reading for the core.
#include "scanner/core/file_text.h"

#include <cstddef>

// Opens a file, learns its size and loads it into one heap block, reporting a missing or empty
// file apart from an unreadable one. The reader gets its token here, and a null token means
// nothing is left to close.
FileToken openWithContent(Platform& platform, Heap& heap, const char* path, uint64_t& size, ReadStatus& status) {
    status = ReadStatus::missingOrEmpty;
    size = 0;
    FileToken file = platform.openForReading(path);
    if (!file) {
        if (platform.pathExists(path)) status = ReadStatus::unreadable;
        return nullptr;
    }
    if (!platform.fileSize(file, size)) {
        status = ReadStatus::unreadable;
    } else if (size > 0) {
        // A file as large as the address space cannot be held: that is the heap running out.
        if (size >= SIZE_MAX || size >= UINT32_MAX) heapExhausted(heap);
        // The status still says missingOrEmpty here; the caller owns the open token and sets the
        // final status after reading.
        return file;
    }
    platform.closeFile(file);
    return nullptr;
}

char* readWholeFile(Platform& platform, Heap& heap, const char* path, ReadStatus* status) {
    ReadStatus ignored;
    ReadStatus& result = status ? *status : ignored;
    uint64_t size = 0;
    FileToken file = openWithContent(platform, heap, path, size, result);
    if (!file) return nullptr;
    // The extra zeroed byte ends the text.
    char* text = static_cast<char*>(allocateZeroed(heap, size_t(size) + 1));
    uint64_t done = 0;
    while (done < size) {
        uint32_t got = platform.readBytes(file, text + done, uint32_t(size - done));
        if (got == 0) break;
        done += got;
    }
    platform.closeFile(file);
    // A read that gave 0 bytes early, say at 60 of 100, discards the partial text.
    if (done < size) {
        release(heap, text);
        result = ReadStatus::unreadable;
        return nullptr;
    }
    result = ReadStatus::text;
    return text;
}
