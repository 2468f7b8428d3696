// Zero-filled memory for the run's lists and sets, taken from the platform's process heap.
#pragma once

#include <cstddef>

class Platform;

// The lists have no way to go on without memory, so exhaustion is not returned to them: the
// heap calls its exhausted handler, which must not return (the run ends the process there).
struct Heap {
    Platform* platform = nullptr;
    void (*exhausted)(void* context) = nullptr;
    void* context = nullptr;
};

void* allocateZeroed(Heap& heap, size_t size);
// Grows or shrinks a block; the bytes beyond the old size come zero-filled.
void* reallocateZeroed(Heap& heap, void* block, size_t size);
// Like allocateZeroed, but answers nullptr instead of calling the exhausted handler, for sizes
// that come from settings and may simply be too large.
void* tryAllocateZeroed(Heap& heap, size_t size);
void release(Heap& heap, void* block);
// The heap cannot give what the run needs (a file or a set too large to hold): calls the exhausted
// handler as a failed allocation does, and does not return.
[[noreturn]] void heapExhausted(Heap& heap);
