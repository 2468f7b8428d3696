// The path list file: merge of the old list's priority stock and output of the new list.
#include "scanner/core/path_list.h"

#include <cstring>

#include "scanner/core/file_text.h"

namespace {

uint32_t firstExclusion(Platform& platform, const StringList& exclusions, const char* entry) {
    for (uint32_t i = 0; i < exclusions.count; ++i) {
        if (platform.matchSpec(entry, exclusions.items[i])) return i;
    }
    return noExclusion;
}

// The start of a file, as much as holds its first `wanted` non-empty lines, cut at CR LF as
// splitText cuts: the text up to the end of the wanted-th such line, or the whole content when
// there are fewer. A zero byte ends the text, as it does for readWholeFile. No text, and the
// status says why, when the file is missing, empty, or cannot be read as far as needed.
char* readLeadingLines(Platform& platform, Heap& heap, const char* path, uint32_t wanted, ReadStatus& status) {
    uint64_t size = 0;
    FileToken file = openWithContent(platform, heap, path, size, status);
    if (!file) return nullptr;
    size_t capacity = size < oldListReadPiece ? size_t(size) : oldListReadPiece;
    char* text = static_cast<char*>(allocateZeroed(heap, capacity + 1));
    size_t done = 0;
    size_t lineStart = 0;  // where the line being looked at begins
    size_t searched = 0;   // no line end that is still to be counted begins before this
    uint32_t found = 0;
    bool enough = false;
    while (!enough) {
        if (done == capacity) {
            capacity = size - done < capacity ? size_t(size) : capacity * 2;
            text = static_cast<char*>(reallocateZeroed(heap, text, capacity + 1));
        }
        uint32_t got = platform.readBytes(file, text + done, uint32_t(capacity - done));
        if (got == 0) break;
        size_t end = done + got;
        if (const void* zero = std::memchr(text + done, 0, got)) {
            end = size_t(static_cast<const char*>(zero) - text);
            enough = true;
        }
        done += got;
        if (wanted == 0) {
            text[0] = '\0';
            enough = true;
        }
        for (size_t i = searched; found < wanted && i + 1 < end; ++i) {
            if (text[i] != '\r' || text[i + 1] != '\n') continue;
            if (i > lineStart) ++found;
            lineStart = i + 2;
            if (found == wanted) {
                text[i] = '\0';
                enough = true;
            }
            ++i;
        }
        // A CR as the last byte read may begin a CR LF that the next piece completes.
        searched = lineStart > end - 1 ? lineStart : end - 1;
        if (done == size) enough = true;
    }
    platform.closeFile(file);
    if (!enough) {
        release(heap, text);
        status = ReadStatus::unreadable;
        return nullptr;
    }
    status = ReadStatus::text;
    return text;
}

}  // namespace

namespace {

// The old lines that are kept, in order, by their index: with rules from the rule file the first
// limit lines whose paths still exist, otherwise every line.
uint32_t keptOldLines(Platform& platform, const StringList& old, uint32_t limit, bool fromRuleFile, uint32_t* kept) {
    uint32_t count = 0;
    for (uint32_t i = 0; i < limit; ++i) {
        if (!fromRuleFile || platform.pathExists(old.items[i])) kept[count++] = i;
    }
    return count;
}

// Puts the kept old lines among output at their old line numbers. Inserting each at its number,
// lowest number first, puts it at that number when the list is long enough there and at the end
// otherwise; this builds that same order in one pass. The record (when given) learns where every
// merged entry came from.
void mergeAtOldLineNumbers(Heap& heap, StringList& output, StringList& old, const uint32_t* kept, uint32_t keptCount,
                           MergeRecord* record) {
    uint32_t total = output.count + keptCount;
    auto* merged = static_cast<char**>(allocateZeroed(heap, size_t(total < 2 ? 2 : total) * sizeof(char*)));
    uint32_t nextKept = 0;
    uint32_t nextNew = 0;
    for (uint32_t position = 0; position < total; ++position) {
        bool oldHere = nextKept < keptCount && (kept[nextKept] == position || nextNew == output.count);
        if (record) {
            record->oldLineOf[position] = oldHere ? kept[nextKept] : notFromOldList;
            record->newIndexOf[position] = oldHere ? 0 : nextNew;
        }
        merged[position] = oldHere ? old.items[kept[nextKept++]] : output.items[nextNew++];
    }
    release(heap, output.items);
    output.items = merged;
    output.count = total;
    output.capacity = total < 2 ? 2 : total;
    adoptTexts(output, old);
}

// The record's counts, and every entry of the output as it is before the merge.
void beginMergeRecord(Heap& heap, MergeRecord& record, uint32_t limit, uint32_t keptCount, const StringList& output) {
    record.stockLimit = limit;
    record.keptCount = keptCount;
    size_t slots = (size_t(output.count) + keptCount + 1) * sizeof(uint32_t);
    record.oldLineOf = static_cast<uint32_t*>(allocateZeroed(heap, slots));
    record.newIndexOf = static_cast<uint32_t*>(allocateZeroed(heap, slots));
    for (uint32_t i = 0; i < output.count; ++i) {
        record.oldLineOf[i] = notFromOldList;
        record.newIndexOf[i] = i;
    }
}

}  // namespace

OldPathList mergePriorityStock(Platform& platform, Heap& heap, const char* pathListPath, RuleSource source,
                               uint32_t priorityStockCount, StringList& output, MergeRecord* record) {
    bool fromRuleFile = source == RuleSource::RuleFile;
    ReadStatus status;
    // With rules from the rule file only the priority stock is kept, so only the lines it can
    // reach are read: the old list of a whole drive would otherwise be held in memory twice, as
    // file text and as lines, beside the new one, for the sake of its first thousand lines.
    char* text = fromRuleFile ? readLeadingLines(platform, heap, pathListPath, priorityStockCount, status)
                              : readWholeFile(platform, heap, pathListPath, &status);
    StringList old;
    create(old, heap, 2);
    splitText(old, text, "\r\n");
    release(heap, text);
    // A file that was just read with text is there, whatever a later existence test answers: a
    // spurious "missing" must not cost the list its priority stock.
    bool exists = platform.pathExists(pathListPath) || status == ReadStatus::text;
    if (!exists || status == ReadStatus::unreadable) {
        destroy(old);
        // Rewriting a list that is there but cannot be read would drop every entry it holds.
        return status == ReadStatus::unreadable ? OldPathList::unreadable : OldPathList::absent;
    }

    uint32_t limit = fromRuleFile ? (priorityStockCount < old.count ? priorityStockCount : old.count) : old.count;
    auto* kept = static_cast<uint32_t*>(allocateZeroed(heap, (size_t(limit) + 1) * sizeof(uint32_t)));
    uint32_t keptCount = keptOldLines(platform, old, limit, fromRuleFile, kept);
    if (record) beginMergeRecord(heap, *record, limit, keptCount, output);
    if (keptCount == 0) {
        destroy(old);
    } else {
        mergeAtOldLineNumbers(heap, output, old, kept, keptCount, record);
    }
    release(heap, kept);
    return OldPathList::merged;
}

EntryFate decideEntry(Platform& platform, PathSet& pathSet, const StringList& exclusions, const char* entry,
                      uint32_t* exclusion) {
    // An excluded entry is still recorded, so that a later equal entry counts as a repeat.
    if (!insert(pathSet, entry)) return EntryFate::repeat;
    uint32_t pattern = firstExclusion(platform, exclusions, entry);
    if (pattern == noExclusion) return EntryFate::written;
    if (exclusion) *exclusion = pattern;
    return EntryFate::excluded;
}

void decideOutput(Platform& platform, PathSet& pathSet, const StringList& exclusions, const StringList& entries,
                  OutputDecisions& decisions) {
    for (uint32_t i = 0; i < entries.count; ++i) {
        uint32_t exclusion = noExclusion;
        EntryFate fate = decideEntry(platform, pathSet, exclusions, entries.items[i], &exclusion);
        decisions.entryDecided(i, entries.items[i], fate, exclusion);
    }
}

PathListWriter::PathListWriter(Platform& platform, Heap& heap, const char* pathListPath, NewPathListFile& newFile)
    : heap_(heap), pathListPath_(pathListPath), newFile_(newFile), writer_{platform, nullptr, nullptr, 0, true} {
    FileToken file = platform.createTemporaryBeside(pathListPath, newFile.path);
    if (!file) {
        newFile.path[0] = '\0';
        return;
    }
    newFile.file = file;
    writer_.file = file;
    writer_.block = static_cast<char*>(allocateZeroed(heap, writeBlockSize));
    writer_.failed = false;
}

PathListWriter::~PathListWriter() {
    if (writer_.block) release(heap_, writer_.block);
}

void PathListWriter::entryDecided(uint32_t, const char* entry, EntryFate fate, uint32_t) {
    if (fate != EntryFate::written || writer_.failed) return;
    writer_.write(entry, std::strlen(entry));
    writer_.write("\r\n", 2);
}

PathListWrite PathListWriter::finish() {
    Platform& platform = writer_.platform;
    if (!newFile_.file) return PathListWrite::notMade;
    writer_.flush();
    release(heap_, writer_.block);
    writer_.block = nullptr;
    bool complete = !writer_.failed && platform.flushFile(newFile_.file);
    platform.closeFile(newFile_.file);
    newFile_.file = nullptr;
    PathListWrite result = PathListWrite::written;
    if (!complete) {
        platform.deleteFile(newFile_.path);
        result = PathListWrite::notMade;
    } else if (!platform.replaceFile(newFile_.path, pathListPath_)) {
        platform.deleteFile(newFile_.path);
        result = PathListWrite::notWritten;
    }
    newFile_.path[0] = '\0';
    return result;
}

PathListWrite writePathList(Platform& platform, Heap& heap, const char* pathListPath, const StringList& entries,
                            PathSet& pathSet, const StringList& exclusions, NewPathListFile& newFile) {
    PathListWriter writer(platform, heap, pathListPath, newFile);
    if (!writer.begun()) return PathListWrite::notMade;
    decideOutput(platform, pathSet, exclusions, entries, writer);
    return writer.finish();
}
