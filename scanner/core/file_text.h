// Whole files for the core, through the platform's file calls: a file's content as one text on
// the heap, and a writer that hands a file its bytes a block at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "scanner/core/heap.h"
#include "scanner/core/platform.h"

// How a read ended: with text, with no text because the file is missing or empty, or with no
// text because the file is there but could not be read.
enum class ReadStatus { text, missingOrEmpty, unreadable };

// The whole content of a file as one zero-terminated text on heap, or nullptr. The bytes are not
// converted; a zero byte in the file ends the text early.
char* readWholeFile(Platform& platform, Heap& heap, const char* path, ReadStatus* status = nullptr);

// Opens a file to read all of it and tells its size. No token when there is nothing to read;
// status then says whether the file is missing or empty, or there but unreadable. A file too
// large for the address space exhausts the heap.
FileToken openWithContent(Platform& platform, Heap& heap, const char* path, uint64_t& size, ReadStatus& status);

// Files are written in blocks of this size rather than a write per line.
constexpr uint32_t writeBlockSize = 1024 * 1024;

// Collects a file's bytes in block (writeBlockSize bytes) and hands them to the file a block at
// a time. After a failed write nothing more is written, and failed stays set.
struct BlockWriter {
    Platform& platform;
    FileToken file;
    char* block;
    uint32_t used;
    bool failed;

    void flush() {
        if (used > 0 && !failed && !platform.writeBytes(file, block, used)) failed = true;
        used = 0;
    }
    void write(const char* bytes, size_t size) {
        while (size > 0 && !failed) {
            if (used == writeBlockSize) flush();
            size_t room = writeBlockSize - used;
            size_t part = size < room ? size : room;
            std::memcpy(block + used, bytes, part);
            used += uint32_t(part);
            bytes += part;
            size -= part;
        }
    }
};
