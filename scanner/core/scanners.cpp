// The directory scanners: flat scans of one folder and tree scans of a whole tree.
#include "scanner/core/scanners.h"

#include <cstdint>
#include <cstring>

#include "common/text_limits.h"
#include "scanner/core/folder_listing.h"
#include "scanner/core/folder_state_ahead.h"
#include "scanner/core/progress_sink.h"
#include "scanner/core/read_ahead.h"
#include "scanner/core/scan_observer.h"
#include "scanner/core/walk_rule.h"

namespace {

// A path buffer holds a full path of at most maxTextLength characters, or a folder of that
// length with the search suffix behind it.
constexpr size_t pathBufferSize = searchTextBufferSize;

// A folder's identity, looked up only when a folder link is met, so that ordinary folders cost
// nothing extra.
struct IdentityLookup {
    bool looked = false;
    bool found = false;
    FolderIdentity identity;
};

// One folder on the way from the base folder down to the folder being listed.
struct WalkFrame {
    WalkFrame* parent = nullptr;
    uint32_t length = 0;  // of the folder's path in the walk's buffer
    // The listing above gave this folder as a link.
    bool listedAsLink = false;
    IdentityLookup identity;
    // What the listing cache knows of the way down to this folder, once its listing has begun.
    const WayDown* cacheWay = nullptr;
    // The length of the folder's place in the walk's order in the walk's place buffer, or
    // noWalkPlace when it is too deep to have one (read_ahead.h).
    uint32_t placeLength = 0;
};

struct TreeWalk {
    ScanContext& scan;
    Platform& platform;
    TextSpan patterns;
    const StringList& skipFolders;
    ScanVolume volume;
    char path[pathBufferSize];
    // The place in the walk's order of the folder being listed, as path holds its path.
    unsigned char place[readAheadPlaceBytes];
};

// Lets the display take one waiting message before an entry is visited; answers false once it
// has stopped the scan, and the walk then ends where it is.
bool lookAtMessages(ScanContext& scan) {
    if (scan.progress && scan.progress->pump() == ScanControl::stop) scan.stopped = true;
    return !scan.stopped;
}

// Whether the folder link whose path fills the buffer leads to one of the folders the walk is
// inside, from frame up; entering it would never end.
bool leadsBack(TreeWalk& walk, WalkFrame* frame) {
    FolderIdentity target;
    if (!walk.platform.folderIdentity(walk.path, target)) return true;
    for (WalkFrame* f = frame; f; f = f->parent) {
        if (!f->identity.looked) {
            // The frame's folder is a prefix of the buffer.
            char itself[textBufferSize + 1];
            folderItselfPath(walk.path, f->length, itself);
            f->identity.found = walk.platform.folderIdentity(itself, f->identity.identity) != 0;
            f->identity.looked = true;
        }
        if (f->identity.found && f->identity.identity == target) return true;
    }
    return false;
}

void walkFolder(TreeWalk& walk, WalkFrame* frame) {
    const uint32_t length = frame->length;
    FolderListing listing(walk.scan, walk.volume, walk.path, length, frame->parent ? frame->parent->cacheWay : nullptr);
    frame->cacheWay = &listing.wayDown();
    // Links are followed like any folder, except back into the walk's own way down, which would
    // recurse without end. A listing reused from the cache gives its folders' attributes as they
    // were when it was taken, so a folder that has become a link in place since is known by its
    // attributes as they are now.
    bool link = frame->listedAsLink || (listing.currentAttributes() & attributeReparsePoint);
    if (frame->parent && link && leadsBack(walk, frame->parent)) return;
    if (StateAhead* stateAhead = walk.scan.stateAhead) listing.foreseeInnerFolders(*stateAhead);
    ReadAhead* readAhead = walk.scan.readAhead;
    if (readAhead && frame->placeLength != noWalkPlace) {
        TakenListing taken;
        if (takeListing(*readAhead, walk.path, length, walk.place, frame->placeLength, taken)) listing.readFrom(taken);
    }
    std::memcpy(walk.path + length, folderSearchSuffix, sizeof folderSearchSuffix);
    bool listed = listing.start(walk.path);
    ScanContext& scan = walk.scan;
    if (scan.observer) scan.observer->folderListed(walk.path, length, listed);
    if (!listed) return;
    // The position of the entry among the listing's entries, which gives a folder its place.
    uint32_t entryIndex = UINT32_MAX;
    do {
        const FoundEntry& entry = listing.entry();
        ++entryIndex;
        if (!lookAtMessages(scan)) return;
        size_t nameLength = std::strlen(entry.name);
        if (!scanLooksAt(entry.name, length, nameLength)) continue;
        uint32_t fullLength = uint32_t(length + 1 + nameLength);
        walk.path[length] = '\\';
        std::memcpy(walk.path + length + 1, entry.name, nameLength + 1);

        for (uint32_t i = 0; i < walk.patterns.count; ++i) {
            if (!entryMatches(walk.platform, entry, walk.patterns.items[i])) continue;
            if (scan.progress) scan.progress->tick(walk.path);
            append(scan.output, walk.path, fullLength);
        }

        uint32_t skip = noSkipFolder;
        if (!walkEntersFolder(walk.platform, walk.skipFolders, walk.path, entry.attributes, skip)) {
            if (skip != noSkipFolder && scan.observer) scan.observer->folderSkipped(walk.path, skip);
            continue;
        }
        WalkFrame child;
        child.parent = frame;
        child.length = fullLength;
        child.listedAsLink = (entry.attributes & attributeReparsePoint) != 0;
        child.placeLength = placeOfEntry(walk.place, frame->placeLength, entryIndex);
        walkFolder(walk, &child);
    } while (!scan.stopped && listing.next());
}

}  // namespace

void trimBlanks(Platform& platform, Heap& heap, char* token) {
    size_t length = std::strlen(token);
    if (length == 0) return;
    size_t start = 0;
    while (start < length && (token[start] == ' ' || token[start] == '\t')) ++start;
    if (start > 0) {
        std::memmove(token, token + start, length - start + 1);
        length -= start;
    }
    while (length > 0 && (token[length - 1] == ' ' || token[length - 1] == '\t')) --length;
    token[length] = '\0';

    char* trace = static_cast<char*>(allocateZeroed(heap, length + 2));
    std::memcpy(trace, token, length);
    trace[length] = '\n';
    platform.debugOutput(trace);
    release(heap, trace);
}

void stripTrailingBackslash(Platform& platform, char* text) {
    size_t length = std::strlen(text);
    if (length == 0 || text[length - 1] != '\\') return;
    // Only a lead byte can make the last 0x5C a second byte, so texts without one need no walk.
    size_t i = 0;
    while (i + 1 < length) i += platform.isLeadByte(static_cast<unsigned char>(text[i])) ? 2 : 1;
    if (i == length - 1) text[length - 1] = '\0';
}

void tokeniseSpec(Platform& platform, Heap& heap, StringList& tokens, char* spec) {
    splitText(tokens, spec, ",");
    for (uint32_t i = 0; i < tokens.count; ++i) trimBlanks(platform, heap, tokens.items[i]);
    if (tokens.count > 0) stripTrailingBackslash(platform, tokens.items[0]);
}

bool entryMatches(Platform& platform, const FoundEntry& entry, const char* pattern) {
    if (pattern[0] == '\\' && pattern[1] == '\0') return (entry.attributes & attributeDirectory) != 0;
    return platform.matchSpec(entry.name, pattern) != 0;
}

namespace {

// The matching entries of one listed folder, base (baseLength bytes of path) and "\" and the
// entry's name; the first pattern that matches appends the entry once.
void listFlat(ScanContext& scan, FolderListing& listing, char* path, size_t baseLength, const StringList& tokens) {
    do {
        const FoundEntry& entry = listing.entry();
        if (!lookAtMessages(scan)) return;
        size_t nameLength = std::strlen(entry.name);
        if (!scanLooksAt(entry.name, baseLength, nameLength)) continue;
        path[baseLength] = '\\';
        std::memcpy(path + baseLength + 1, entry.name, nameLength + 1);
        for (uint32_t i = 1; i < tokens.count; ++i) {
            if (!entryMatches(scan.platform, entry, tokens.items[i])) continue;
            if (scan.progress) scan.progress->tick(path);
            append(scan.output, path, baseLength + 1 + nameLength);
            break;
        }
    } while (listing.next());
}

}  // namespace

void scanFlat(ScanContext& scan, char* spec) {
    StringList tokens;
    create(tokens, scan.heap, 2);
    tokeniseSpec(scan.platform, scan.heap, tokens, spec);
    if (scan.observer) scan.observer->specTokenised(tokens);
    const char* base = tokens.count > 0 ? tokens.items[0] : "";
    size_t baseLength = std::strlen(base);
    // Without a pattern nothing can match; a base folder longer than a path can be adds nothing.
    if (tokens.count >= 2 && baseLength <= maxTextLength) {
        char path[pathBufferSize];
        std::memcpy(path, base, baseLength);
        path[baseLength] = '\0';
        FolderListing listing(scan, scanVolume(scan, base), path, uint32_t(baseLength), nullptr);
        std::memcpy(path + baseLength, folderSearchSuffix, sizeof folderSearchSuffix);
        bool listed = listing.start(path);
        if (scan.observer) scan.observer->folderListed(path, uint32_t(baseLength), listed);
        if (listed) listFlat(scan, listing, path, baseLength, tokens);
    }
    destroy(tokens);
}

void scanTree(ScanContext& scan, const char* folder, TextSpan patterns, const StringList& skipFolders) {
    if (patterns.count == 0) return;
    size_t folderLength = std::strlen(folder);
    if (folderLength > maxTextLength) return;
    TreeWalk walk{scan, scan.platform, patterns, skipFolders, scanVolume(scan, folder), {}, {}};
    std::memcpy(walk.path, folder, folderLength + 1);
    WalkFrame base;
    base.length = uint32_t(folderLength);
    walkFolder(walk, &base);
}

void scanTrees(ScanContext& scan, const StringList& treeSpecs, const StringList& skipFolders) {
    // One read-ahead serves every walk (of listings without the cache, of folder states with it);
    // its helpers end with the last, however it ends.
    struct ReadAheadScope {
        ScanContext& scan;
        ~ReadAheadScope() {
            endReadAhead(scan);
            endStateAhead(scan);
        }
    } readAheadScope{scan};
    if (treeSpecs.count > 0) {
        startReadAhead(scan, skipFolders);
        startStateAhead(scan, skipFolders);
    }
    for (uint32_t i = 0; i < treeSpecs.count && !scan.stopped; ++i) {
        // The token lists of tree specs live until the process ends.
        auto* tokens = static_cast<StringList*>(allocateZeroed(scan.heap, sizeof(StringList)));
        create(*tokens, scan.heap, 2);
        if (scan.observer) scan.observer->specStarted(RuleKind::tree, i);
        tokeniseSpec(scan.platform, scan.heap, *tokens, treeSpecs.items[i]);
        if (scan.observer) scan.observer->specTokenised(*tokens);
        if (tokens->count == 0) continue;
        scanTree(scan, tokens->items[0], TextSpan{tokens->items + 1, tokens->count - 1}, skipFolders);
    }
}
