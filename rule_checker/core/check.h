// The state of one check of the rules: the observer of the scanner's scan, and everything the
// report and the verdicts are made from, filled as the run's pipeline goes.
#pragma once

#include <cstdint>
#include <cstring>

#include "rule_checker/core/line_writer.h"
#include "scanner/core/heap.h"
#include "scanner/core/path_list.h"
#include "scanner/core/platform.h"
#include "scanner/core/scan_observer.h"
#include "scanner/core/scan_run.h"
#include "scanner/core/string_list.h"
#include "scanner/core/text_index.h"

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

void push(Heap& heap, Numbers& numbers, uint32_t value);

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
    const char* base = nullptr;           // the base folder, when it could not be listed
    uint32_t foldersUnlisted = 0;         // folders below the base that its walk could not list
    const char* firstUnlisted = nullptr;
    const char* patternTrap = nullptr;    // its first pattern that ends in a blank or a dot
    uint32_t respelt = 0;                 // entries it listed that the list holds under another spelling too
    uint32_t respeltEntry = UINT32_MAX;   // the first of them, and that other spelling's entry
    uint32_t respeltOther = UINT32_MAX;
};

// The check of one run: the observer of its scan, and everything the answers are made from.
struct Check final : ScanObserver {
    Check(ScanRun& checkedRun, bool withFolders)
        : run(checkedRun), heap(checkedRun.heap), platform(*checkedRun.platform), recordFolders(withFolders) {}

    ScanRun& run;
    Heap& heap;
    Platform& platform;
    bool recordFolders;

    LineFacts* lines = nullptr;

    // The scan: where each scan spec's appends begin, its rule line, and whether its base is next.
    uint32_t currentLine = none;
    bool expectingBase = false;
    Numbers segmentStart;
    Numbers segmentLine;

    // Folders the walks listed or kept out, by key: the first line that listed each, and the
    // first line whose skip folder kept a walk out of it.
    StringList folderKeys;
    TextIndex folderIndex;
    Numbers folderReachedBy;
    Numbers folderSkippedBy;
    // The first line whose scan could not list the folder (a base folder that does not exist
    // among them), and the folder as that scan spelt it.
    Numbers folderUnlistedBy;
    Numbers folderUnlistedText;
    StringList unlistedFolders;

    // The merged output: origin and fate of every entry, the first pattern of an excluded one.
    MergeRecord merge;
    uint32_t* newOrigin = nullptr;  // by index before the merge, while the output is decided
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
    TextIndex entryIndex;
    uint32_t* nextSameKey = nullptr;
    StringList oldKeys;
    TextIndex oldIndex;

    // The reason a path longer than a path can be is not listed, with the limit in it.
    char tooLongReason[64] = {};

    char* keyBuffer = nullptr;
    size_t keyCapacity = 0;
    char* slashBuffer = nullptr;
    size_t slashCapacity = 0;
    Numbers componentStarts;

    void specStarted(RuleKind kind, uint32_t planIndex) override;
    void specTokenised(const StringList& tokens) override;
    void folderListed(const char* folder, uint32_t length, bool listed) override;
    void folderSkipped(const char* folder, uint32_t skipIndex) override;

    bool isLead(unsigned char byte) { return byte >= 0x80 && platform.isLeadByte(byte); }

    // The key under which the spellings of one entry meet: its full path as the program folder
    // resolves it, "." and ".." taken out, upper-cased as the path list compares. Valid until the
    // next key is made.
    const char* keyOf(const char* path, size_t length);
    const char* keyOf(const char* path) { return keyOf(path, std::strlen(path)); }

private:
    uint32_t folderOf(const char* folder, uint32_t length);
};

// Prepares the check of a run whose rule lines are read: one LineFacts per rule line.
void beginCheck(Check& check);

// Every entry's origin, once the merge has put the old list's kept lines among the new ones;
// then each decided entry is counted (checkEntry) as the output stage decides it.
void beginOutputCheck(Check& check);
void checkEntry(Check& check, uint32_t index, EntryFate fate, uint32_t exclusion);
void endOutputCheck(Check& check);

// Why a rule line of no kind is one, when its first bytes tell: a byte-order mark, blanks or tabs,
// or a quote kept from the command line; skip, when given, is how many bytes of it that cause
// takes, the rest being the line as it was meant. None for any other line.
const char* noKindCause(Check& check, uint32_t ruleLine, size_t* skip = nullptr);

// The sources that the answers name: a rule line as an editor numbers it (ruleLine, an index of
// the run's rule lines), and an origin, which may be a line of the old list.
void addRuleSource(Check& check, LineWriter& out, uint32_t ruleLine);
void addSource(Check& check, LineWriter& out, uint32_t origin);
// The text of the line an output entry came from.
const char* originText(Check& check, uint32_t origin, uint32_t entry);
