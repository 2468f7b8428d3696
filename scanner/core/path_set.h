// PathSet: the case-insensitive hash set that keeps the path list free of repeats.
#pragma once

#include <cstdint>

#include "scanner/core/heap.h"

#include <cstddef>

struct PathChain;

// The chain sizes that the set keeps track of: a chain holds 2 to 2^31 texts.
constexpr uint32_t pathChainSizeClasses = 32;

struct PathSet {
    uint32_t bucketCount = 0;  // fixed at creation; the set never rehashes
    // Each bucket's chain lies in one piece of memory, the hashes side by side, so that walking a
    // long chain reads a few cache lines instead of chasing one pointer per text: with the
    // default bucket count a list of a million paths has chains of a hundred.
    PathChain** buckets = nullptr;
    Heap* heap = nullptr;
    // Small chains come from an arena. A chain that outgrows its piece moves to one twice the
    // size and leaves the old one for the next chain that grows to that size.
    Arena chains;
    PathChain* freeChains[pathChainSizeClasses] = {};
};

// The hash of a text under the platform's upper-casing: FNV-1a (fnv1a.h) over the upper-cased
// bytes, so that texts that compare equal letter case aside give the same hash. Texts of any
// length are hashed whole. The hash decides only which chain a text is looked for in, never
// whether two texts are equal: the path list comes out the same whatever it is.
uint32_t pathSetHash(Heap& heap, const char* text);
// The bucket of a text in a set of bucketCount (HashSize) buckets: pathSetHash modulo bucketCount.
uint32_t pathSetBucket(Heap& heap, const char* text, uint32_t bucketCount);

// Makes set empty with bucketCount buckets; answers 0 (and leaves the set unusable) when the
// bucket count is 0 or its bucket array cannot be had.
int create(PathSet& set, Heap& heap, uint32_t bucketCount);
void destroy(PathSet& set);

// Whether a text equal to text, letter case aside, is in the set.
bool contains(PathSet& set, const char* text);
// Records text (by reference: the text must outlive the set) unless an equal one is in the set
// already. Answers 1 when recorded, 0 when an equal text was there.
int insert(PathSet& set, const char* text);
