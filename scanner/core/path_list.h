// The path list file: the old list's priority stock merged into the new one, and the new list
// written, each path once and no excluded path, CR LF after every line. Both stages work over
// the platform and the heap alone, so that they can be used without a whole run.
#pragma once

#include <cstdint>

#include "scanner/core/file_text.h"
#include "scanner/core/heap.h"
#include "scanner/core/path_set.h"
#include "scanner/core/platform.h"
#include "scanner/core/rules.h"
#include "scanner/core/string_list.h"

// The old path list is read this many bytes at a time while only its leading lines are needed.
constexpr uint32_t oldListReadPiece = 64 * 1024;

// What the merge found of the old path list.
enum class OldPathList {
    merged,      // read; its kept lines are in the output (there may be none)
    absent,      // missing or empty: nothing to merge
    unreadable,  // there, but it could not be read: replacing it would lose its entries
};

// Brings the kept lines of the old list at pathListPath into output at their old line numbers.
// With rules from the rule file the first priorityStockCount lines are kept whose paths still
// exist; with rule text on the command line every line is kept, in front.
// What a check of the rules learns from the merge; a run that writes the list passes none.
struct MergeRecord {
    uint32_t stockLimit = 0;  // old lines looked at for keeping: the priority stock, or every line
    uint32_t keptCount = 0;
    // For every entry of the merged output: the old line number (from 0) it came from, or
    // notFromOldList with its index in the output before the merge. Allocated on the heap.
    uint32_t* oldLineOf = nullptr;
    uint32_t* newIndexOf = nullptr;
};
constexpr uint32_t notFromOldList = UINT32_MAX;

OldPathList mergePriorityStock(Platform& platform, Heap& heap, const char* pathListPath, RuleSource source,
                               uint32_t priorityStockCount, StringList& output, MergeRecord* record = nullptr);

// What the output stage does with one entry of the merged output, in list order.
enum class EntryFate : uint8_t {
    written,   // the entry is a line of the new list
    repeat,    // an equal entry, letter case aside, came earlier
    excluded,  // an exclusion pattern matches it
};
constexpr uint32_t noExclusion = UINT32_MAX;

// Decides one entry, recording it in pathSet. For an excluded entry, *exclusion (when given) is
// the first pattern that matches it.
EntryFate decideEntry(Platform& platform, PathSet& pathSet, const StringList& exclusions, const char* entry,
                      uint32_t* exclusion = nullptr);

// Told of every entry of the output as it is decided, in list order: the new list's file, or a
// check of the rules. exclusion is the first pattern that matches an excluded entry, else
// noExclusion.
class OutputDecisions {
public:
    virtual ~OutputDecisions() = default;
    virtual void entryDecided(uint32_t index, const char* entry, EntryFate fate, uint32_t exclusion) = 0;
};

// The output stage's one loop: decides every entry of entries in order and tells decisions.
void decideOutput(Platform& platform, PathSet& pathSet, const StringList& exclusions, const StringList& entries,
                  OutputDecisions& decisions);

// The new path list while it is written: the temporary file beside the list and its path. The
// run keeps it so that a run ending early can remove it; an open file cannot be removed, so it
// is closed first.
struct NewPathListFile {
    char path[textBufferSize] = {};
    FileToken file = nullptr;
};

// notWritten: the new file was whole but could not take the old one's place; notMade: the new
// file could not be made or filled, as on a full disk, which more room could mend.
enum class PathListWrite { written, notWritten, notMade };

// The new path list: begun as a temporary file beside the list, given the entries decided to be
// written, and put in the list's place by finish only once every byte is on disk. Anything but
// written leaves the old list as it was and no temporary file behind.
class PathListWriter final : public OutputDecisions {
public:
    PathListWriter(Platform& platform, Heap& heap, const char* pathListPath, NewPathListFile& newFile);
    PathListWriter(const PathListWriter&) = delete;
    PathListWriter& operator=(const PathListWriter&) = delete;
    ~PathListWriter();
    // Whether the temporary file could be made; without it finish answers notMade.
    bool begun() const { return newFile_.file != nullptr; }
    void entryDecided(uint32_t index, const char* entry, EntryFate fate, uint32_t exclusion) override;
    PathListWrite finish();

private:
    Heap& heap_;
    const char* pathListPath_;
    NewPathListFile& newFile_;
    BlockWriter writer_;
};

// The whole output stage: entries decided (each text once, pathSet records them, none that
// matches an exclusion) and written by a PathListWriter.
PathListWrite writePathList(Platform& platform, Heap& heap, const char* pathListPath, const StringList& entries,
                            PathSet& pathSet, const StringList& exclusions, NewPathListFile& newFile);
