// PathSet: the case-insensitive hash set that keeps the path list free of repeats.
#include "scanner/core/path_set.h"

#include <cstring>

#include "scanner/core/platform.h"

struct PathNode {
    const char* text;
    // The full hash is kept so that a chain walk compares texts only when their hashes agree;
    // equal texts always have equal hashes, so no equal text is missed.
    uint32_t hash;
    PathNode* next;
};

struct PathNodeBlock {
    PathNodeBlock* next;
};

namespace {

constexpr uint32_t nodesPerBlock = 4096;

uint32_t hashUpperCased(const char* upper) {
    uint32_t h = 0;
    for (const char* p = upper; *p; ++p) h = h * 137u + uint32_t(int32_t(static_cast<signed char>(*p)));
    return h;
}

PathNode* findNode(PathSet& set, const char* text, uint32_t hash) {
    for (PathNode* node = set.buckets[hash % set.bucketCount]; node; node = node->next) {
        if (node->hash == hash && set.heap->platform->compareNoCase(node->text, text) == 0) return node;
    }
    return nullptr;
}

PathNode* newNode(PathSet& set) {
    if (set.nodesLeft == 0) {
        auto* block = static_cast<PathNodeBlock*>(
            allocateZeroed(*set.heap, sizeof(PathNodeBlock) + nodesPerBlock * sizeof(PathNode)));
        block->next = set.nodeBlocks;
        set.nodeBlocks = block;
        set.nodesLeft = nodesPerBlock;
    }
    PathNode* nodes = reinterpret_cast<PathNode*>(set.nodeBlocks + 1);
    return &nodes[nodesPerBlock - set.nodesLeft--];
}

}  // namespace

uint32_t pathHash32(Heap& heap, const char* text) {
    size_t length = std::strlen(text);
    char scratch[textBufferSize];
    if (length < sizeof scratch) {
        std::memcpy(scratch, text, length + 1);
        heap.platform->upperCase(scratch);
        return hashUpperCased(scratch);
    }
    // Longer texts are rare (literal entries, old lines); they are hashed whole rather than cut,
    // so that two long texts differing only past the 519th byte are still told apart.
    char* copy = static_cast<char*>(allocateZeroed(heap, length + 1));
    std::memcpy(copy, text, length + 1);
    heap.platform->upperCase(copy);
    uint32_t h = hashUpperCased(copy);
    release(heap, copy);
    return h;
}

uint32_t pathHash(Heap& heap, const char* text, uint32_t bucketCount) {
    return pathHash32(heap, text) % bucketCount;
}

int create(PathSet& set, Heap& heap, uint32_t bucketCount) {
    set = PathSet{};
    if (bucketCount == 0 || bucketCount > SIZE_MAX / sizeof(PathNode*)) return 0;
    auto* buckets = static_cast<PathNode**>(tryAllocateZeroed(heap, size_t(bucketCount) * sizeof(PathNode*)));
    if (!buckets) return 0;
    set.heap = &heap;
    set.bucketCount = bucketCount;
    set.buckets = buckets;
    return 1;
}

void destroy(PathSet& set) {
    if (!set.heap) return;
    for (PathNodeBlock* block = set.nodeBlocks; block;) {
        PathNodeBlock* next = block->next;
        release(*set.heap, block);
        block = next;
    }
    release(*set.heap, set.buckets);
    set = PathSet{};
}

bool contains(PathSet& set, const char* text) {
    return findNode(set, text, pathHash32(*set.heap, text)) != nullptr;
}

int insert(PathSet& set, const char* text) {
    uint32_t hash = pathHash32(*set.heap, text);
    if (findNode(set, text, hash)) return 0;
    PathNode* node = newNode(set);
    node->text = text;
    node->hash = hash;
    PathNode*& head = set.buckets[hash % set.bucketCount];
    node->next = head;
    head = node;
    return 1;
}
