// The run's cache of folder listings: open, write, commit and drop of the file beside the list.
#include "scanner/core/listing_cache.h"

#include <cstdio>
#include <cstring>

#include "scanner/core/file_text.h"

struct ListingCache {
    Platform* platform;
    Heap* heap;
    ListingIndex* old;
    NewListings fresh;
    char path[textBufferSize];
    char temporaryPath[textBufferSize];
    FileToken file;
    // The new file could not be made whole; the old one stays.
    bool failed;
    // Folders listed while the cache was open, and how many of them the cache gave.
    uint32_t listings;
    uint32_t reused;
};

namespace {

// A line about the cache of the file at path on the debug output.
void debugLine(Platform& platform, const char* path, const char* what) {
    char line[2 * textBufferSize];
    std::snprintf(line, sizeof line, "mavrelScan: the listing cache %s %s\n", path, what);
    platform.debugOutput(line);
}

const char* loadText(CacheLoad load) {
    switch (load) {
        case CacheLoad::loaded: return "is used.";
        case CacheLoad::missing: return "is missing; every folder is listed.";
        case CacheLoad::unreadable: return "cannot be read and is ignored; every folder is listed.";
        case CacheLoad::cutShort: return "is cut short and is ignored; every folder is listed.";
        case CacheLoad::otherVersion: return "is of another version and is ignored; every folder is listed.";
        case CacheLoad::otherCodePage:
            return "spells its names in another code page and is ignored; every folder is listed.";
        case CacheLoad::otherNameFormat:
            return "spells its names in another format and is ignored; every folder is listed.";
        case CacheLoad::damaged: return "is damaged and is ignored; every folder is listed.";
        case CacheLoad::noMemory: return "does not fit in memory and is ignored; every folder is listed.";
    }
    return "";
}

// Writes the new records to a temporary file beside the cache; answers whether it is whole.
bool writeTemporaryFile(ListingCache& cache) {
    Platform& platform = *cache.platform;
    Heap& heap = *cache.heap;
    char* block = cache.fresh.failed ? nullptr : static_cast<char*>(tryAllocateZeroed(heap, writeBlockSize));
    if (block) cache.file = platform.createTemporaryBeside(cache.path, cache.temporaryPath);
    if (cache.file) {
        // A whole file stays open until the commit, so that no other program takes it for a
        // leftover of a killed run.
        if (!writeNewListings(platform, cache.fresh, cache.file, block)) {
            platform.closeFile(cache.file);
            cache.file = nullptr;
            platform.deleteFile(cache.temporaryPath);
            cache.temporaryPath[0] = '\0';
        }
    } else {
        cache.temporaryPath[0] = '\0';
    }
    if (block) release(heap, block);
    return cache.temporaryPath[0] != '\0';
}

}  // namespace

ListingCache* openListingCache(Platform& platform, Heap& heap, const char* pathListPath) {
    auto* cache = static_cast<ListingCache*>(tryAllocateZeroed(heap, sizeof(ListingCache)));
    if (!cache) {
        debugLine(platform, pathListPath, "cannot be had for lack of memory; every folder is listed.");
        return nullptr;
    }
    // The list's name with ".cache" behind it, or no cache: a cut name would be another file's.
    static const char suffix[] = ".cache";
    size_t listLength = std::strlen(pathListPath);
    if (listLength + sizeof suffix - 1 > maxTextLength) {
        release(heap, cache);
        char what[96];
        std::snprintf(what, sizeof what, "name would be longer than %u characters; no cache is kept.",
                      unsigned(maxTextLength));
        debugLine(platform, pathListPath, what);
        return nullptr;
    }
    std::memcpy(cache->path, pathListPath, listLength);
    std::memcpy(cache->path + listLength, suffix, sizeof suffix);
    cache->platform = &platform;
    cache->heap = &heap;
    cache->fresh = makeNewListings(heap);
    CacheLoad load = loadListingIndex(platform, heap, cache->path, cache->old);
    if (load != CacheLoad::loaded) debugLine(platform, cache->path, loadText(load));
    return cache;
}

void writeListingCache(ListingCache* cache) {
    if (!cache) return;
    char line[160];
    std::snprintf(line, sizeof line, "mavrelScan: the listing cache gave %u of %u folder listings.\n",
                  unsigned(cache->reused), unsigned(cache->listings));
    cache->platform->debugOutput(line);
    // The new file is written now, while the old listings that its reused records point to are
    // still there; it replaces the old file only once the run is complete.
    if (!writeTemporaryFile(*cache)) cache->failed = true;
    releaseNewListings(cache->fresh);
    releaseListingIndex(*cache->heap, cache->old);
}

bool giveUpNewListingCache(ListingCache*& cache) {
    if (!cache || !cache->temporaryPath[0]) return false;
    debugLine(*cache->platform, cache->path,
              "is not renewed in this run: the path list needed the room of its new file; the one before stays.");
    dropListingCache(cache);
    return true;
}

void commitListingCache(ListingCache*& cache) {
    if (!cache) return;
    // A file that is held open cannot be renamed.
    if (cache->file) cache->platform->closeFile(cache->file);
    cache->file = nullptr;
    if (!cache->failed && cache->platform->replaceFile(cache->temporaryPath, cache->path)) {
        cache->temporaryPath[0] = '\0';
    } else {
        debugLine(*cache->platform, cache->path, "could not be written; the one before stays.");
    }
    dropListingCache(cache);
}

void abandonListingCache(ListingCache* cache) {
    if (!cache) return;
    Platform& platform = *cache->platform;
    if (cache->file) platform.closeFile(cache->file);
    cache->file = nullptr;
    if (cache->temporaryPath[0]) platform.deleteFile(cache->temporaryPath);
    cache->temporaryPath[0] = '\0';
}

void dropListingCache(ListingCache*& cache) {
    if (!cache) return;
    ListingCache* dropped = cache;
    cache = nullptr;
    Heap& heap = *dropped->heap;
    abandonListingCache(dropped);
    releaseListingIndex(heap, dropped->old);
    releaseNewListings(dropped->fresh);
    release(heap, dropped);
}

const ListingIndex* oldListings(const ListingCache& cache) { return cache.old; }

NewListings& newListings(ListingCache& cache) { return cache.fresh; }

void countListing(ListingCache& cache, bool reused) {
    ++cache.listings;
    if (reused) ++cache.reused;
}
