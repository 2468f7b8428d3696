// PathSet: the case-insensitive hash set that keeps the path list free of repeats.
#pragma once

#include <cstdint>

#include "scanner/core/heap.h"

struct PathNode;
struct PathNodeBlock;

struct PathSet {
    uint32_t bucketCount = 0;  // fixed at creation; the set never rehashes
    PathNode** buckets = nullptr;
    Heap* heap = nullptr;
    // Nodes come from blocks of many, not one heap block each.
    PathNodeBlock* nodeBlocks = nullptr;
    uint32_t nodesLeft = 0;
};

// The hash of a text under the platform's upper-casing: h = h * 137 + b over the upper-cased
// bytes, each taken as a signed byte, modulo 2^32. Texts that compare equal letter case aside
// give the same hash. Texts of any length are hashed whole.
uint32_t pathHash32(Heap& heap, const char* text);
// The bucket of a text: pathHash32 modulo bucketCount.
uint32_t pathHash(Heap& heap, const char* text, uint32_t bucketCount);

// Makes set empty with bucketCount buckets; answers 0 (and leaves the set unusable) when the
// bucket count is 0 or its bucket array cannot be had.
int create(PathSet& set, Heap& heap, uint32_t bucketCount);
void destroy(PathSet& set);

// Whether a text equal to text, letter case aside, is in the set.
bool contains(PathSet& set, const char* text);
// Records text (by reference: the text must outlive the set) unless an equal one is in the set
// already. Answers 1 when recorded, 0 when an equal text was there.
int insert(PathSet& set, const char* text);
