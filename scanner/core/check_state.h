// The state of one check of the rules, shared by the run that fills it (rule_check.cpp), the
// report (check_report.cpp) and the verdicts (check_verdicts.cpp). Only the check includes it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "scanner/core/fnv1a.h"
#include "scanner/core/heap.h"
#include "scanner/core/path_list.h"
#include "scanner/core/read_only_platform.h"
#include "scanner/core/rule_check.h"
#include "scanner/core/scan_run.h"
#include "scanner/core/scanners.h"
#include "scanner/core/string_list.h"

namespace rulecheck {

constexpr uint32_t none = UINT32_MAX;
// An origin with this bit set is a line of the old list (its number from 0); otherwise it is the
// index of a rule line.
constexpr uint32_t oldListBit = 0x80000000u;

// A growable array of numbers on the run's heap.
struct Numbers {
    uint32_t* items = nullptr;
    uint32_t count = 0;
    uint32_t capacity = 0;
};

inline void push(Heap& heap, Numbers& numbers, uint32_t value) {
    if (numbers.count == numbers.capacity) {
        uint32_t grown = numbers.capacity ? numbers.capacity * 2 : 64;
        numbers.items = static_cast<uint32_t*>(reallocateZeroed(heap, numbers.items, size_t(grown) * sizeof(uint32_t)));
        numbers.capacity = grown;
    }
    numbers.items[numbers.count++] = value;
}

inline uint32_t hashText(const char* text) { return fnv1a32(fnv1a32Start, text, std::strlen(text)); }

// Texts to numbers, by exact bytes: the check's keys are already spelt one way per entry.
struct KeyIndex {
    struct Slot {
        const char* key;
        uint32_t hash;
        uint32_t value;
    };
    Slot* slots = nullptr;
    uint32_t mask = 0;
    uint32_t used = 0;
};

inline uint32_t findKey(const KeyIndex& index, const char* key) {
    if (!index.slots) return none;
    uint32_t hash = hashText(key);
    for (uint32_t i = hash & index.mask;; i = (i + 1) & index.mask) {
        const KeyIndex::Slot& slot = index.slots[i];
        if (!slot.key) return none;
        if (slot.hash == hash && std::strcmp(slot.key, key) == 0) return slot.value;
    }
}

// Records key (which must outlive the index) with value unless it is there; answers the value
// it already had, or none.
inline uint32_t addKey(Heap& heap, KeyIndex& index, const char* key, uint32_t value) {
    if ((index.used + 1) * 2 > index.mask + 1 || !index.slots) {
        uint32_t size = index.slots ? (index.mask + 1) * 2 : 1024;
        auto* slots = static_cast<KeyIndex::Slot*>(allocateZeroed(heap, size_t(size) * sizeof(KeyIndex::Slot)));
        for (uint32_t i = 0; index.slots && i <= index.mask; ++i) {
            const KeyIndex::Slot& old = index.slots[i];
            if (!old.key) continue;
            uint32_t j = old.hash & (size - 1);
            while (slots[j].key) j = (j + 1) & (size - 1);
            slots[j] = old;
        }
        if (index.slots) release(heap, index.slots);
        index.slots = slots;
        index.mask = size - 1;
    }
    uint32_t hash = hashText(key);
    uint32_t i = hash & index.mask;
    for (; index.slots[i].key; i = (i + 1) & index.mask) {
        if (index.slots[i].hash == hash && std::strcmp(index.slots[i].key, key) == 0) return index.slots[i].value;
    }
    index.slots[i] = {key, hash, value};
    ++index.used;
    return none;
}

// Whole lines to a stream: a line goes out only once it is complete, so that a console gets no
// character cut in two.
struct LineWriter {
    CheckConsole& console;
    Heap& heap;
    char* bytes = nullptr;
    size_t used = 0;
    size_t capacity = 0;
    bool failed = false;

    void add(const char* text, size_t size) {
        if (used + size > capacity) {
            size_t grown = capacity ? capacity : 64 * 1024;
            while (grown < used + size) grown *= 2;
            bytes = static_cast<char*>(reallocateZeroed(heap, bytes, grown));
            capacity = grown;
        }
        std::memcpy(bytes + used, text, size);
        used += size;
    }
    void add(const char* text) { add(text, std::strlen(text)); }
    void number(uint32_t value) {
        char digits[16];
        std::snprintf(digits, sizeof digits, "%u", unsigned(value));
        add(digits);
    }
    void endLine() {
        add("\r\n", 2);
        if (used >= 64 * 1024) flush();
    }
    void flush() {
        if (used > 0 && !failed && !console.writeOut(bytes, used)) failed = true;
        used = 0;
    }
};

// What one rule line did in this run.
struct LineFacts {
    uint32_t appended = 0;        // entries its scan or literal put into the output
    uint32_t written = 0;         // of those, lines of the new list
    uint32_t excluded = 0;        // entries an exclusion line left out
    uint32_t keptOut = 0;         // folders a skip folder kept tree walks out of
    uint32_t foldersListed = 0;
    bool scanned = false;         // a flat or tree spec of it ran
    bool hasPattern = false;
    bool baseTried = false;
    bool baseListed = false;
};

// The check of one run: the observer of its scan, and everything the answers are made from.
struct Check final : ScanObserver {
    Check(ScanRun& checkedRun, ReadOnlyPlatform& readOnly, CheckConsole& streams, bool withFolders)
        : run(checkedRun), heap(checkedRun.heap), platform(readOnly), console(streams), recordFolders(withFolders) {}

    ScanRun& run;
    Heap& heap;
    ReadOnlyPlatform& platform;
    CheckConsole& console;
    bool recordFolders;

    uint32_t* ruleLineNumbers = nullptr;
    LineFacts* lines = nullptr;

    // The scan: where each scan spec's appends begin, its rule line, and whether its base is next.
    uint32_t currentLine = none;
    bool expectingBase = false;
    Numbers segmentStart;
    Numbers segmentLine;

    // Folders the walks listed or kept out, by key: the first line that listed each, and the
    // first line whose skip folder kept a walk out of it.
    StringList folderKeys;
    KeyIndex folderIndex;
    Numbers folderReachedBy;
    Numbers folderSkippedBy;

    // The merged output: origin and fate of every entry, the first pattern of an excluded one.
    MergeRecord merge;
    OldPathList oldList = OldPathList::absent;
    uint32_t* origin = nullptr;
    EntryFate* fate = nullptr;
    uint32_t* exclusionOf = nullptr;
    uint32_t writtenCount = 0;
    uint32_t writtenFromOldList = 0;
    uint32_t repeats = 0;
    uint32_t excludedCount = 0;
    // Entries the scan's folder listings left out for names the code page cannot spell.
    uint32_t namesLeftOut = 0;

    // The current list as the file holds it: its lines and their 1-based numbers in the file.
    StringList currentLines;
    uint32_t* currentLineNumbers = nullptr;
    char listLabel[textBufferSize] = {};

    // Entries and old lines by key, for the verdicts. nextSameKey links the entries of one key in
    // list order.
    StringList entryKeys;
    KeyIndex entryIndex;
    uint32_t* nextSameKey = nullptr;
    StringList oldKeys;
    KeyIndex oldIndex;

    char* keyBuffer = nullptr;
    size_t keyCapacity = 0;
    char* slashBuffer = nullptr;
    size_t slashCapacity = 0;
    Numbers componentStarts;

    void specStarted(RuleKind kind, uint32_t planIndex) override {
        const PlanOrigins& origins = run.plan.origins;
        currentLine = kind == RuleKind::flat ? origins.flatSpecs[planIndex] : origins.treeSpecs[planIndex];
        lines[currentLine].scanned = true;
        expectingBase = true;
        push(heap, segmentStart, run.output.count);
        push(heap, segmentLine, currentLine);
    }

    void specTokenised(const StringList& tokens) override { lines[currentLine].hasPattern |= tokens.count >= 2; }

    void folderListed(const char* folder, uint32_t length, bool listed) override {
        LineFacts& facts = lines[currentLine];
        if (expectingBase) {
            expectingBase = false;
            facts.baseTried = true;
            facts.baseListed |= listed;
        }
        if (!listed) return;
        ++facts.foldersListed;
        if (recordFolders) {
            uint32_t folderAt = folderOf(folder, length);
            if (folderReachedBy.items[folderAt] == none) folderReachedBy.items[folderAt] = currentLine;
        }
    }

    void folderSkipped(const char* folder, uint32_t skipIndex) override {
        uint32_t skipLine = run.plan.origins.skipFolders[skipIndex];
        ++lines[skipLine].keptOut;
        if (recordFolders) {
            uint32_t folderAt = folderOf(folder, uint32_t(std::strlen(folder)));
            if (folderSkippedBy.items[folderAt] == none) folderSkippedBy.items[folderAt] = skipLine;
        }
    }

    uint32_t folderOf(const char* folder, uint32_t length) {
        const char* key = keyOf(folder, length);
        uint32_t at = findKey(folderIndex, key);
        if (at != none) return at;
        uint32_t count = append(folderKeys, key);
        at = count - 1;
        addKey(heap, folderIndex, folderKeys.items[at], at);
        push(heap, folderReachedBy, none);
        push(heap, folderSkippedBy, none);
        return at;
    }

    bool isLead(unsigned char byte) { return byte >= 0x80 && platform.isLeadByte(byte); }

    // The key under which the spellings of one entry meet: its full path as the program folder
    // resolves it, "." and ".." taken out, upper-cased as the path list compares. Valid until the
    // next key is made.
    const char* keyOf(const char* path, size_t length);
    const char* keyOf(const char* path) { return keyOf(path, std::strlen(path)); }
};

// The sources that the answers name: a rule line as an editor numbers it (ruleLine, an index of
// the run's rule lines), and an origin, which may be a line of the old list.
void addRuleSource(Check& check, LineWriter& out, uint32_t ruleLine);
void addSource(Check& check, LineWriter& out, uint32_t origin);
// The text of the line an output entry came from.
const char* originText(Check& check, uint32_t origin, uint32_t entry);

// The report: one line per rule line, then the merge. Answers the number of warnings.
uint32_t writeReport(Check& check, LineWriter& out);

// The verdicts: indexForVerdicts once, then one line per path; writeVerdict answers whether the
// path is listed.
void indexForVerdicts(Check& check);
bool writeVerdict(Check& check, LineWriter& out, const CheckArgument& argument);

}  // namespace rulecheck
