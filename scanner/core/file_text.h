// Whole-file reading for the core: a file's content as one text on the heap, through the
// platform's file calls.
#pragma once

#include <cstdint>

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
