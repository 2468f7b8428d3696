// Zero-filled memory for the run's lists and sets, taken from the platform's process heap.
#include "scanner/core/heap.h"

#include <cstdlib>

#include "scanner/core/platform.h"

void heapExhausted(Heap& heap) {
    if (heap.exhausted) heap.exhausted(heap.context);
    // A handler that returns leaves nothing sound to continue with.
    std::abort();
}

void* allocateZeroed(Heap& heap, size_t size) {
    void* block = heap.platform->allocate(size);
    if (!block) heapExhausted(heap);
    return block;
}

void* reallocateZeroed(Heap& heap, void* block, size_t size) {
    void* grown = heap.platform->reallocate(block, size);
    if (!grown) heapExhausted(heap);
    return grown;
}

void* tryAllocateZeroed(Heap& heap, size_t size) {
    return heap.platform->allocate(size);
}

void release(Heap& heap, void* block) {
    if (block) heap.platform->release(block);
}
