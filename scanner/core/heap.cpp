// Zero-filled memory for the run's lists and sets, taken from the platform's process heap, and the
// one bump arena over it.
#include "scanner/core/heap.h"

#include <cstdint>
#include <cstdlib>

#include "scanner/core/platform.h"

// Requests go to the platform's heap, and a failed one ends here unless the caller used a variant
// that answers null. An arena chains its blocks through a header at the start of each and cuts
// small pieces from the spare room of one of them. Pieces are never freed singly: they live until
// releaseArena walks the chain.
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

struct ArenaBlock {
    ArenaBlock* next;
};

char* arenaRoomInNewBlock(Arena& arena, size_t size, bool mayFail) {
    size_t blockSize = arena.blocks ? arena.blockSize : arena.firstBlockSize;
    // With a block size of 1024, a piece of 256 bytes is cut from a new shared block, while one of
    // 257 gets its own.
    bool own = size > blockSize / 4;
    size_t bytes = own ? size : blockSize;
    // Adding the header to such a size would wrap around and allocate too little.
    if (bytes > SIZE_MAX - sizeof(ArenaBlock)) {
        if (mayFail) return nullptr;
        heapExhausted(*arena.heap);
    }
    void* memory = mayFail ? tryAllocateZeroed(*arena.heap, sizeof(ArenaBlock) + bytes)
                           : allocateZeroed(*arena.heap, sizeof(ArenaBlock) + bytes);
    if (!memory) return nullptr;
    auto* block = static_cast<ArenaBlock*>(memory);
    block->next = arena.blocks;
    arena.blocks = block;
    char* start = reinterpret_cast<char*>(block + 1);
    if (own) return start;
    arena.spare = start;
    arena.spareSize = blockSize;
    return cutFromSpare(arena, size);
}

Arena makeArena(Heap& heap, size_t firstBlockSize, size_t blockSize) {
    Arena arena;
    arena.heap = &heap;
    arena.firstBlockSize = firstBlockSize;
    arena.blockSize = blockSize;
    return arena;
}

void adoptArena(Arena& into, Arena& from) {
    ArenaBlock* last = from.blocks;
    if (last) {
        while (last->next) last = last->next;
        // The blocks of into stay in the chain, so its spare room remains valid; the unused spare
        // room of from is given up.
        last->next = into.blocks;
        into.blocks = from.blocks;
    }
    from.blocks = nullptr;
    from.spare = nullptr;
    from.spareSize = 0;
}

void releaseArena(Arena& arena) {
    for (ArenaBlock* block = arena.blocks; block;) {
        // The link lies inside the block, so it is read before the release.
        ArenaBlock* next = block->next;
        release(*arena.heap, block);
        block = next;
    }
    arena.blocks = nullptr;
    arena.spare = nullptr;
    arena.spareSize = 0;
}
