// Zero-filled memory for the run's lists and sets, taken from the platform's process heap, and the
// one bump arena over it.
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

// A bump arena over the heap: many small pieces cut from large blocks, all freed at once. The
// lists, the path set and the listing cache hold millions of small texts and records; a heap
// block for each would cost more than the bytes themselves.
struct ArenaBlock;
struct Arena {
    Heap* heap = nullptr;
    // The first block may be smaller, so that a small list stays small; later ones are blockSize.
    size_t firstBlockSize = 0;
    size_t blockSize = 0;
    ArenaBlock* blocks = nullptr;
    char* spare = nullptr;
    size_t spareSize = 0;
};

// An empty arena whose first block is firstBlockSize bytes and every later one blockSize bytes.
Arena makeArena(Heap& heap, size_t firstBlockSize, size_t blockSize);
// The room of a piece that the current block cannot hold: a new block, or one of its own.
char* arenaRoomInNewBlock(Arena& arena, size_t size, bool mayFail);
inline char* cutFromSpare(Arena& arena, size_t size) {
    char* piece = arena.spare;
    arena.spare += size;
    arena.spareSize -= size;
    return piece;
}

// Zero-filled room for size bytes, at no particular alignment. A piece larger than a quarter
// of a block gets a block of its own, so that the spare room of the current block stays usable.
// arenaRoom exhausts the heap when memory runs out; tryArenaRoom answers nullptr instead. Most
// pieces fit the current block, and that path is inline: a list appends millions of texts.
inline char* arenaRoom(Arena& arena, size_t size) {
    return size <= arena.spareSize ? cutFromSpare(arena, size) : arenaRoomInNewBlock(arena, size, false);
}
inline char* tryArenaRoom(Arena& arena, size_t size) {
    return size <= arena.spareSize ? cutFromSpare(arena, size) : arenaRoomInNewBlock(arena, size, true);
}
// Makes into the owner of every block of from, which is left empty.
void adoptArena(Arena& into, Arena& from);
// Frees every block; the arena is empty and can be used again.
void releaseArena(Arena& arena);
