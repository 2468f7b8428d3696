// PathSet: the case-insensitive hash set that keeps the path list free of repeats.
#include "scanner/core/path_set.h"

#include <cstring>

#include "scanner/core/fnv1a.h"
#include "scanner/core/platform.h"

// One bucket's chain: its texts and their full hashes, oldest first. The full hash is kept so
// that a chain walk compares texts only when their hashes agree; equal texts always have equal
// hashes, so no equal text is missed.
struct PathChain {
    PathChain* nextFree;  // while the piece waits for reuse
    uint32_t count;
    uint32_t sizeClass;   // room for 2^sizeClass texts
};

namespace {

constexpr uint32_t firstSizeClass = 1;
constexpr size_t chainBlockSize = 256 * 1024;
// Chains larger than this get a heap block of their own.
constexpr size_t largestPieceSize = chainBlockSize / 4;

size_t chainBytes(uint32_t sizeClass) {
    return sizeof(PathChain) + (size_t(1) << sizeClass) * (sizeof(uint32_t) + sizeof(const char*));
}

bool ownsHeapBlock(uint32_t sizeClass) { return chainBytes(sizeClass) > largestPieceSize; }

uint32_t* chainHashes(PathChain* chain) { return reinterpret_cast<uint32_t*>(chain + 1); }

const char** chainTexts(PathChain* chain) {
    return reinterpret_cast<const char**>(chainHashes(chain) + (size_t(1) << chain->sizeClass));
}

uint32_t hashUpperCased(const char* upper, size_t length) { return fnv1a32(fnv1a32Start, upper, length); }

bool chainHolds(PathSet& set, PathChain* chain, const char* text, uint32_t hash) {
    if (!chain) return false;
    const uint32_t* hashes = chainHashes(chain);
    const char** texts = chainTexts(chain);
    // Newest first, as a chain whose head is the latest text would be walked.
    for (uint32_t i = chain->count; i-- > 0;) {
        if (hashes[i] == hash && set.heap->platform->compareNoCase(texts[i], text) == 0) return true;
    }
    return false;
}

PathChain* newChain(PathSet& set, uint32_t sizeClass) {
    size_t bytes = chainBytes(sizeClass);
    PathChain* chain = nullptr;
    if (ownsHeapBlock(sizeClass)) {
        chain = static_cast<PathChain*>(allocateZeroed(*set.heap, bytes));
    } else if (set.freeChains[sizeClass]) {
        chain = set.freeChains[sizeClass];
        set.freeChains[sizeClass] = chain->nextFree;
    } else {
        // Chain sizes are multiples of a pointer's, so every piece stays aligned.
        chain = reinterpret_cast<PathChain*>(arenaRoom(set.chains, bytes));
    }
    chain->nextFree = nullptr;
    chain->count = 0;
    chain->sizeClass = sizeClass;
    return chain;
}

void retireChain(PathSet& set, PathChain* chain) {
    if (ownsHeapBlock(chain->sizeClass)) {
        release(*set.heap, chain);
        return;
    }
    chain->nextFree = set.freeChains[chain->sizeClass];
    set.freeChains[chain->sizeClass] = chain;
}

// A chain with room for one more text, moved to a piece twice the size when it is full.
PathChain* roomyChain(PathSet& set, PathChain* chain) {
    if (!chain) return newChain(set, firstSizeClass);
    if (chain->count < (uint32_t(1) << chain->sizeClass)) return chain;
    if (chain->sizeClass + 1 >= pathChainSizeClasses) heapExhausted(*set.heap);
    PathChain* grown = newChain(set, chain->sizeClass + 1);
    std::memcpy(chainHashes(grown), chainHashes(chain), chain->count * sizeof(uint32_t));
    std::memcpy(chainTexts(grown), chainTexts(chain), chain->count * sizeof(const char*));
    grown->count = chain->count;
    retireChain(set, chain);
    return grown;
}

}  // namespace

uint32_t pathSetHash(Heap& heap, const char* text) {
    size_t length = std::strlen(text);
    char scratch[textBufferSize];
    if (length < sizeof scratch) {
        std::memcpy(scratch, text, length + 1);
        heap.platform->upperCase(scratch);
        return hashUpperCased(scratch, length);
    }
    // Longer texts are rare (literal entries, old lines); they are hashed whole rather than cut,
    // so that two long texts differing only past the first maxTextLength bytes are still told apart.
    char* copy = static_cast<char*>(allocateZeroed(heap, length + 1));
    std::memcpy(copy, text, length + 1);
    heap.platform->upperCase(copy);
    uint32_t h = hashUpperCased(copy, length);
    release(heap, copy);
    return h;
}

uint32_t pathSetBucket(Heap& heap, const char* text, uint32_t bucketCount) {
    return pathSetHash(heap, text) % bucketCount;
}

int create(PathSet& set, Heap& heap, uint32_t bucketCount) {
    set = PathSet{};
    if (bucketCount == 0 || bucketCount > SIZE_MAX / sizeof(PathChain*)) return 0;
    auto* buckets = static_cast<PathChain**>(tryAllocateZeroed(heap, size_t(bucketCount) * sizeof(PathChain*)));
    if (!buckets) return 0;
    set.heap = &heap;
    set.chains = makeArena(heap, chainBlockSize, chainBlockSize);
    set.bucketCount = bucketCount;
    set.buckets = buckets;
    return 1;
}

void destroy(PathSet& set) {
    if (!set.heap) return;
    for (uint32_t i = 0; i < set.bucketCount; ++i) {
        if (set.buckets[i] && ownsHeapBlock(set.buckets[i]->sizeClass)) release(*set.heap, set.buckets[i]);
    }
    releaseArena(set.chains);
    release(*set.heap, set.buckets);
    set = PathSet{};
}

bool contains(PathSet& set, const char* text) {
    uint32_t hash = pathSetHash(*set.heap, text);
    return chainHolds(set, set.buckets[hash % set.bucketCount], text, hash);
}

int insert(PathSet& set, const char* text) {
    uint32_t hash = pathSetHash(*set.heap, text);
    PathChain*& bucket = set.buckets[hash % set.bucketCount];
    if (chainHolds(set, bucket, text, hash)) return 0;
    bucket = roomyChain(set, bucket);
    chainHashes(bucket)[bucket->count] = hash;
    chainTexts(bucket)[bucket->count] = text;
    ++bucket->count;
    return 1;
}
