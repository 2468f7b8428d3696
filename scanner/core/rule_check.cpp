// The check of the rules: the scanner's own run over a read-only platform, with the origin of
// every path recorded, and the three answers made from it: the report, the list and the verdicts.
#include "scanner/core/rule_check.h"

#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <cstring>

#include "scanner/core/file_text.h"
#include "scanner/core/fnv1a.h"
#include "scanner/core/listing_cache.h"
#include "scanner/core/path_list.h"
#include "scanner/core/read_only_platform.h"
#include "scanner/core/run_lock.h"
#include "scanner/core/scan_run.h"
#include "scanner/core/scanners.h"

namespace {

constexpr uint32_t none = UINT32_MAX;
// An origin with this bit set is a line of the old list (its number from 0); otherwise it is the
// index of a rule line.
constexpr uint32_t oldListBit = 0x80000000u;

constexpr char usageText[] =
    "usage: mavrelScanCheck [--list | --why PATH... | --why --stdin] [--rules TEXT]\r\n"
    "  (no option)    a report on the rules: what every rule line did in this run, and the merge\r\n"
    "  --list         the path list a run would write, byte for byte\r\n"
    "  --why PATH...  for each path: listed or not-listed, the line that decides, and why\r\n"
    "  --why --stdin  the same, for paths read from standard input, one per line\r\n"
    "  --rules TEXT   check the run \"mavrelScan.exe TEXT\" would make; TEXT is the rest of the\r\n"
    "                 command line, so --rules comes last\r\n"
    "  /?, --help     this text\r\n"
    "Nothing is written, and mavrel is neither told nor started.\r\n"
    "Exit codes: 0 checked, nothing to warn about or every path listed; 1 checked, with warnings\r\n"
    "or a path that is not listed; 2 could not check.\r\n";

// A growable array of numbers on the run's heap.
struct Numbers {
    uint32_t* items = nullptr;
    uint32_t count = 0;
    uint32_t capacity = 0;
};

void push(Heap& heap, Numbers& numbers, uint32_t value) {
    if (numbers.count == numbers.capacity) {
        uint32_t grown = numbers.capacity ? numbers.capacity * 2 : 64;
        numbers.items = static_cast<uint32_t*>(reallocateZeroed(heap, numbers.items, size_t(grown) * sizeof(uint32_t)));
        numbers.capacity = grown;
    }
    numbers.items[numbers.count++] = value;
}

uint32_t hashText(const char* text) { return fnv1a32(fnv1a32Start, text, std::strlen(text)); }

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

uint32_t findKey(const KeyIndex& index, const char* key) {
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
uint32_t addKey(Heap& heap, KeyIndex& index, const char* key, uint32_t value) {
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

    // The scan: where each spec's appends begin, the spec's line, and whether its base is next.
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
    const char* keyOf(const char* path, size_t length) {
        const char* folder = run.programFolder;
        size_t folderLength = std::strlen(folder);
        size_t need = 2 * (folderLength + length + 8);
        if (need > keyCapacity) {
            keyBuffer = static_cast<char*>(reallocateZeroed(heap, keyBuffer, need));
            keyCapacity = need;
        }
        char* raw = keyBuffer;
        char* out = keyBuffer + need / 2;
        size_t rawLength = 0;
        auto put = [&](const char* text, size_t size) {
            std::memcpy(raw + rawLength, text, size);
            rawLength += size;
        };
        bool folderHasDrive = folderLength >= 2 && folder[1] == ':';
        if (length >= 2 && path[1] == ':') {
            if (length >= 3 && path[2] == '\\') {
                put(path, length);
            } else if (folderHasDrive && (path[0] | 0x20) == (folder[0] | 0x20)) {
                // "C:name" is relative to the current folder of drive C, which is the program's.
                put(folder, folderLength);
                put("\\", 1);
                put(path + 2, length - 2);
            } else {
                put(path, 2);
                put("\\", 1);
                put(path + 2, length - 2);
            }
        } else if (length >= 2 && path[0] == '\\' && path[1] == '\\') {
            put(path, length);
        } else if (length == 0 || path[0] == '\\') {
            // "\" and a base folder of "" stand for the root of the current drive.
            if (folderHasDrive) put(folder, 2);
            put("\\", 1);
            put(path, length);
        } else {
            put(folder, folderLength);
            put("\\", 1);
            put(path, length);
        }

        size_t root = 0;
        if (rawLength >= 2 && raw[1] == ':') {
            root = 2;
        } else if (rawLength >= 2 && raw[0] == '\\' && raw[1] == '\\') {
            // A network path's root is its server and share.
            root = 2;
            for (int part = 0; part < 2 && root < rawLength; ++part) {
                while (root < rawLength && raw[root] != '\\') root += isLead(raw[root]) && root + 1 < rawLength ? 2 : 1;
                if (part == 0 && root < rawLength) ++root;
            }
        }
        std::memcpy(out, raw, root);
        size_t outLength = root;
        componentStarts.count = 0;
        for (size_t i = root; i < rawLength;) {
            if (raw[i] == '\\') {
                ++i;
                continue;
            }
            size_t start = i;
            while (i < rawLength && raw[i] != '\\') i += isLead(raw[i]) && i + 1 < rawLength ? 2 : 1;
            size_t size = i - start;
            if (size == 1 && raw[start] == '.') continue;
            if (size == 2 && raw[start] == '.' && raw[start + 1] == '.') {
                if (componentStarts.count > 0) outLength = componentStarts.items[--componentStarts.count];
                continue;
            }
            push(heap, componentStarts, uint32_t(outLength));
            out[outLength++] = '\\';
            std::memcpy(out + outLength, raw + start, size);
            outLength += size;
        }
        if (outLength == root) out[outLength++] = '\\';
        out[outLength] = '\0';
        bool ascii = true;
        for (size_t i = 0; i < outLength; ++i) {
            if (static_cast<unsigned char>(out[i]) >= 0x80) ascii = false;
        }
        if (ascii) {
            for (size_t i = 0; i < outLength; ++i) {
                if (out[i] >= 'a' && out[i] <= 'z') out[i] = char(out[i] - 'a' + 'A');
            }
        } else {
            platform.upperCase(out);
        }
        return out;
    }

    const char* keyOf(const char* path) { return keyOf(path, std::strlen(path)); }
};

struct OutOfMemoryContext {
    Platform* platform;
    CheckConsole* console;
};

OutOfMemoryContext outOfMemoryContext;

void endCheckOutOfMemory(void* context) {
    auto& end = *static_cast<OutOfMemoryContext*>(context);
    end.console->writeError("mavrelScanCheck: memory ran out; nothing was checked.\r\n");
    end.platform->endProcess(checkImpossible);
}

// The sources that the answers name: a rule line as an editor numbers it, and a line of the old
// list the same way, under the list's own name.
void addRuleSource(Check& check, LineWriter& out, uint32_t ruleLine) {
    if (check.run.ruleSource == RuleSource::CommandLine) {
        out.add("command-line");
        return;
    }
    out.add("ScanRule.ini:");
    out.number(check.ruleLineNumbers[ruleLine]);
}

uint32_t oldLineNumber(const Check& check, uint32_t oldLine) {
    if (check.currentLineNumbers && oldLine < check.currentLines.count) return check.currentLineNumbers[oldLine];
    return oldLine + 1;
}

void addSource(Check& check, LineWriter& out, uint32_t origin) {
    if (origin & oldListBit) {
        out.add(check.listLabel);
        out.add(":");
        out.number(oldLineNumber(check, origin & ~oldListBit));
        return;
    }
    addRuleSource(check, out, origin);
}

const char* originText(Check& check, uint32_t origin, uint32_t entry) {
    if (origin & oldListBit) return check.run.output.items[entry];
    return check.run.ruleLines.items[origin];
}

void readCurrentList(Check& check) {
    const char* path = check.run.settings.PathFilePath;
    // The label drops a leading ".\", as the list's place is told relative to the program.
    const char* label = (path[0] == '.' && path[1] == '\\') ? path + 2 : path;
    std::snprintf(check.listLabel, sizeof check.listLabel, "%s", label);
    create(check.currentLines, check.heap, 2);
    char* text = readWholeFile(check.platform, check.heap, path);
    if (!text) return;
    check.currentLineNumbers = pieceLineNumbers(check.heap, text, "\r\n");
    splitText(check.currentLines, text, "\r\n");
    release(check.heap, text);
}

// Every entry of the merged output gets its origin and its fate, as the output stage decides it.
void decideEntries(Check& check) {
    ScanRun& run = check.run;
    const StringList& output = run.output;
    // Before the merge the output is the literal entries, then each spec's appends in turn.
    uint32_t newCount = output.count - check.merge.keptCount;
    auto* newOrigin = static_cast<uint32_t*>(allocateZeroed(check.heap, (size_t(newCount) + 1) * sizeof(uint32_t)));
    uint32_t literals = run.plan.literalEntries.count;
    for (uint32_t i = 0; i < literals && i < newCount; ++i) newOrigin[i] = run.plan.origins.literalEntries[i];
    for (uint32_t s = 0; s < check.segmentStart.count; ++s) {
        uint32_t end = s + 1 < check.segmentStart.count ? check.segmentStart.items[s + 1] : newCount;
        for (uint32_t i = check.segmentStart.items[s]; i < end; ++i) newOrigin[i] = check.segmentLine.items[s];
    }
    for (uint32_t i = 0; i < newCount; ++i) ++check.lines[newOrigin[i]].appended;

    size_t slots = size_t(output.count) + 1;
    check.origin = static_cast<uint32_t*>(allocateZeroed(check.heap, slots * sizeof(uint32_t)));
    check.fate = static_cast<EntryFate*>(allocateZeroed(check.heap, slots * sizeof(EntryFate)));
    check.exclusionOf = static_cast<uint32_t*>(allocateZeroed(check.heap, slots * sizeof(uint32_t)));
    for (uint32_t i = 0; i < output.count; ++i) {
        bool merged = check.merge.oldLineOf != nullptr;
        uint32_t oldLine = merged ? check.merge.oldLineOf[i] : notFromOldList;
        check.origin[i] = oldLine != notFromOldList ? (oldLine | oldListBit)
                                                    : newOrigin[merged ? check.merge.newIndexOf[i] : i];
        uint32_t exclusion = none;
        EntryFate fate = decideEntry(check.platform, run.pathSet, run.plan.exclusions, output.items[i], &exclusion);
        check.fate[i] = fate;
        check.exclusionOf[i] = exclusion;
        if (fate == EntryFate::written) {
            ++check.writtenCount;
            if (check.origin[i] & oldListBit) {
                ++check.writtenFromOldList;
            } else {
                ++check.lines[check.origin[i]].written;
            }
        } else if (fate == EntryFate::repeat) {
            ++check.repeats;
        } else {
            ++check.excludedCount;
            ++check.lines[run.plan.origins.exclusions[exclusion]].excluded;
        }
    }
    release(check.heap, newOrigin);
}

void writeList(Check& check, LineWriter& out) {
    for (uint32_t i = 0; i < check.run.output.count; ++i) {
        if (check.fate[i] != EntryFate::written) continue;
        out.add(check.run.output.items[i]);
        out.endLine();
    }
}

void addCount(LineWriter& out, uint32_t count, const char* one, const char* many) {
    out.number(count);
    out.add(" ");
    out.add(count == 1 ? one : many);
}

uint32_t reportRuleLines(Check& check, LineWriter& out) {
    uint32_t warnings = 0;
    const StringList& ruleLines = check.run.ruleLines;
    for (uint32_t i = 0; i < ruleLines.count; ++i) {
        const char* line = ruleLines.items[i];
        RuleKinds kinds = classifyRuleLine(line);
        const LineFacts& facts = check.lines[i];
        addRuleSource(check, out, i);
        out.add("  ");
        const char* names[] = {"", "literal", "flat scan", "tree scan", "skip folder", "exclusion", "of no kind"};
        bool first = true;
        for (RuleKind kind : {RuleKind::literal, RuleKind::flat, RuleKind::tree, RuleKind::skip, RuleKind::exclusion,
                              RuleKind::ignored}) {
            if (!kinds.has(kind)) continue;
            if (!first) out.add(" and ");
            out.add(names[unsigned(kind)]);
            first = false;
        }
        out.add("  ");
        out.add(line);
        out.add("  ->");
        uint32_t lineWarnings = 0;
        const char* warning[4] = {};
        if (kinds.has(RuleKind::literal) || facts.scanned) {
            out.add(" ");
            addCount(out, facts.written, "entry", "entries");
            if (facts.appended > facts.written) {
                out.add(" (of ");
                out.number(facts.appended);
                out.add(" found)");
            }
        }
        if (facts.scanned) {
            out.add(", ");
            addCount(out, facts.foldersListed, "folder walked", "folders walked");
            if (!facts.hasPattern) {
                warning[lineWarnings++] = "no pattern, so nothing is scanned";
            } else if (!facts.baseListed) {
                warning[lineWarnings++] = "the base folder does not exist or cannot be listed";
            } else if (facts.appended == 0) {
                warning[lineWarnings++] = "the scan matched nothing";
            }
        }
        if (kinds.has(RuleKind::flat) && facts.keptOut > 0) {
            out.add(", kept tree walks out of ");
            addCount(out, facts.keptOut, "folder", "folders");
        }
        if (kinds.has(RuleKind::skip)) {
            out.add(" kept walks out of ");
            addCount(out, facts.keptOut, "folder", "folders");
            if (facts.keptOut == 0) warning[lineWarnings++] = "never met on any walk";
        }
        if (kinds.has(RuleKind::exclusion)) {
            out.add(" left ");
            addCount(out, facts.excluded, "entry", "entries");
            out.add(" out");
        }
        if (kinds.has(RuleKind::ignored)) {
            warning[lineWarnings++] = "a line of no kind does nothing: a tree line needs \\ or . first, or a drive's : "
                                      "as its second character";
        }
        for (uint32_t w = 0; w < lineWarnings; ++w) {
            out.add(w == 0 ? "  WARNING: " : "; ");
            out.add(warning[w]);
        }
        out.endLine();
        warnings += lineWarnings;
    }
    return warnings;
}

// Lines of one list that are not lines of the other, byte for byte.
uint32_t linesNotIn(const StringList& lines, const EntryFate* fate, const KeyIndex& other) {
    uint32_t count = 0;
    for (uint32_t i = 0; i < lines.count; ++i) {
        if (fate && fate[i] != EntryFate::written) continue;
        if (findKey(other, lines.items[i]) == none) ++count;
    }
    return count;
}

void reportMerge(Check& check, LineWriter& out, uint32_t warnings) {
    const MergeRecord& merge = check.merge;
    out.add("Merge:");
    out.endLine();
    out.add("  old list lines read: ");
    out.number(merge.linesRead);
    out.endLine();
    if (check.run.ruleSource == RuleSource::CommandLine) {
        out.add("  rule text on the command line: the old list stays in front, all ");
        out.number(check.writtenFromOldList);
        out.add(" of its lines kept");
        out.endLine();
    } else {
        out.add("  priority stock kept at their lines: ");
        out.number(check.writtenFromOldList);
        out.endLine();
        out.add("  priority stock dropped as gone: ");
        out.number(merge.stockLimit - merge.keptCount);
        out.endLine();
    }
    out.add("  repeats dropped: ");
    out.number(check.repeats);
    out.endLine();
    out.add("  excluded: ");
    out.number(check.excludedCount);
    out.endLine();
    out.add("  left out, names that cannot be written in the code page: ");
    out.number(check.platform.leftOutEntries);
    out.endLine();
    out.add("  the list would hold: ");
    addCount(out, check.writtenCount, "line", "lines");
    out.add(" (");
    out.number(check.writtenCount - check.writtenFromOldList);
    out.add(" from rule lines, ");
    out.number(check.writtenFromOldList);
    out.add(" kept old lines)");
    out.endLine();

    KeyIndex current;
    for (uint32_t i = 0; i < check.currentLines.count; ++i) addKey(check.heap, current, check.currentLines.items[i], i);
    KeyIndex written;
    for (uint32_t i = 0; i < check.run.output.count; ++i) {
        if (check.fate[i] == EntryFate::written) addKey(check.heap, written, check.run.output.items[i], i);
    }
    out.add("  against the current list: ");
    out.number(linesNotIn(check.run.output, check.fate, current));
    out.add(" added, ");
    out.number(linesNotIn(check.currentLines, nullptr, written));
    out.add(" removed");
    out.endLine();
    out.add("Warnings: ");
    out.number(warnings);
    out.endLine();
}

void indexForVerdicts(Check& check) {
    const StringList& output = check.run.output;
    create(check.entryKeys, check.heap, output.count + 2);
    check.nextSameKey = static_cast<uint32_t*>(allocateZeroed(check.heap, (size_t(output.count) + 1) * sizeof(uint32_t)));
    // Each key's last entry so far, to link the next one behind it.
    auto* lastOfKey = static_cast<uint32_t*>(allocateZeroed(check.heap, (size_t(output.count) + 1) * sizeof(uint32_t)));
    for (uint32_t i = 0; i < output.count; ++i) {
        check.nextSameKey[i] = none;
        uint32_t count = append(check.entryKeys, check.keyOf(output.items[i]));
        uint32_t first = addKey(check.heap, check.entryIndex, check.entryKeys.items[count - 1], i);
        if (first == none) {
            lastOfKey[i] = i;
        } else {
            check.nextSameKey[lastOfKey[first]] = i;
            lastOfKey[first] = i;
        }
    }
    release(check.heap, lastOfKey);
    // The old lines that are not in the output: dropped from the stock, or beyond it.
    const MergeRecord& merge = check.merge;
    auto* kept = static_cast<bool*>(allocateZeroed(check.heap, size_t(check.currentLines.count) + 1));
    for (uint32_t i = 0; merge.oldLineOf && i < output.count; ++i) {
        uint32_t oldLine = merge.oldLineOf[i];
        if (oldLine != notFromOldList && oldLine < check.currentLines.count) kept[oldLine] = true;
    }
    create(check.oldKeys, check.heap, 2);
    for (uint32_t i = 0; i < check.currentLines.count; ++i) {
        if (kept[i]) continue;
        uint32_t count = append(check.oldKeys, check.keyOf(check.currentLines.items[i]));
        addKey(check.heap, check.oldIndex, check.oldKeys.items[count - 1], i);
    }
    release(check.heap, kept);
}

struct Verdict {
    bool listed = false;
    // The deciding line: a rule line or old line (an origin), or none.
    uint32_t origin = none;
    const char* text = "-";
    const char* reason = "";
    // A second part of the reason: the spelling of the list, when it is worth telling.
    const char* detail = nullptr;
    uint32_t detailOrigin = none;
};

// The nearest folder above the path (key) that the walks listed or kept out, as far as it
// decides: a skip folder anywhere above, or a listing of the path's own folder.
void verdictFromFolders(Check& check, const char* path, char* key, Verdict& verdict) {
    size_t length = std::strlen(key);
    bool parent = true;
    while (length > 0) {
        // Cut at the last separator, stepping through the key as the code page reads it.
        size_t cut = 0;
        for (size_t i = 0; i < length;) {
            if (key[i] == '\\') cut = i;
            i += check.isLead(static_cast<unsigned char>(key[i])) && i + 1 < length ? 2 : 1;
        }
        if (cut == 0 && key[0] != '\\') return;
        // A drive's root keeps its "\".
        size_t folderLength = (cut == 2 && key[1] == ':') ? 3 : cut;
        if (folderLength >= length) return;
        char saved = key[folderLength];
        key[folderLength] = '\0';
        uint32_t folder = findKey(check.folderIndex, key);
        key[folderLength] = saved;
        length = cut;
        if (folder != none) {
            uint32_t skippedBy = check.folderSkippedBy.items[folder];
            if (skippedBy != none) {
                verdict.origin = skippedBy;
                verdict.reason = classifyRuleLine(check.run.ruleLines.items[skippedBy]).has(RuleKind::flat)
                                     ? "inside a flat scan's base folder, which tree walks do not enter"
                                     : "inside a skipped folder";
                return;
            }
            uint32_t reachedBy = check.folderReachedBy.items[folder];
            if (parent && reachedBy != none) {
                verdict.origin = reachedBy;
                if (std::strlen(path) > maxTextLength) {
                    verdict.reason = "longer than the limit of 519 characters";
                } else if (!check.platform.pathExists(path)) {
                    verdict.reason = "reached, but its folder holds no such entry";
                } else {
                    verdict.reason = "reached, but no pattern matches";
                }
                return;
            }
        }
        parent = false;
        if (folderLength == 3 && key[1] == ':') return;
    }
}

Verdict decidePath(Check& check, const CheckArgument& argument) {
    Verdict verdict;
    if (!argument.exact) {
        verdict.reason = "its name cannot be written in the code page";
        return verdict;
    }
    const char* path = argument.text;
    const char* key = check.keyOf(path);
    uint32_t first = findKey(check.entryIndex, key);
    if (first != none) {
        uint32_t written = none;
        uint32_t excluded = none;
        uint32_t sameSpelling = none;
        for (uint32_t i = first; i != none; i = check.nextSameKey[i]) {
            if (written == none && check.fate[i] == EntryFate::written) written = i;
            if (excluded == none && check.fate[i] == EntryFate::excluded) excluded = i;
            if (sameSpelling == none && std::strcmp(check.run.output.items[i], path) == 0) sameSpelling = i;
        }
        if (written != none) {
            verdict.listed = true;
            verdict.origin = check.origin[written];
            verdict.text = originText(check, verdict.origin, written);
            if (verdict.origin & oldListBit) {
                verdict.reason = "kept at its old line";
            } else if (sameSpelling != none && sameSpelling != written) {
                verdict.reason = "a repeat of an earlier line, which the list spells ";
                verdict.detail = check.run.output.items[written];
                verdict.detailOrigin = check.origin[sameSpelling];
            } else {
                verdict.reason = "listed as the list spells it: ";
                verdict.detail = check.run.output.items[written];
            }
            return verdict;
        }
        if (excluded != none) {
            uint32_t pattern = check.exclusionOf[excluded];
            verdict.origin = check.run.plan.origins.exclusions[pattern];
            verdict.text = check.run.ruleLines.items[verdict.origin];
            verdict.reason = "excluded";
            return verdict;
        }
    }
    uint32_t oldLine = findKey(check.oldIndex, key);
    if (oldLine != none && oldLine < check.merge.stockLimit) {
        verdict.origin = oldLine | oldListBit;
        verdict.text = check.currentLines.items[oldLine];
        verdict.reason = "its old line was not kept: the path no longer exists";
        return verdict;
    }
    size_t keyLength = std::strlen(key);
    char* copy = static_cast<char*>(allocateZeroed(check.heap, keyLength + 1));
    std::memcpy(copy, key, keyLength);
    verdictFromFolders(check, path, copy, verdict);
    release(check.heap, copy);
    if (verdict.origin != none) {
        verdict.text = check.run.ruleLines.items[verdict.origin];
        return verdict;
    }
    // An old line beyond the stock that no scan comes near is not kept because of where it is.
    if (oldLine != none) {
        verdict.origin = oldLine | oldListBit;
        verdict.text = check.currentLines.items[oldLine];
        verdict.reason = "its old line lies beyond the priority stock";
        return verdict;
    }
    verdict.reason = std::strlen(path) > maxTextLength ? "longer than the limit of 519 characters" : "no rule reaches it";
    return verdict;
}

bool writeVerdict(Check& check, LineWriter& out, const CheckArgument& argument) {
    Verdict verdict = decidePath(check, argument);
    out.add(verdict.listed ? "listed\t" : "not-listed\t");
    if (verdict.origin == none) {
        out.add("-");
    } else {
        addSource(check, out, verdict.origin);
    }
    out.add("\t");
    out.add(verdict.text);
    out.add("\t");
    out.add(verdict.reason);
    if (verdict.detail) {
        out.add(verdict.detail);
        if (verdict.detailOrigin != none) {
            out.add("; this spelling came from ");
            addSource(check, out, verdict.detailOrigin);
        }
    }
    out.add("\t");
    out.add(argument.text);
    out.endLine();
    return verdict.listed;
}

// Standard input, whole, cut into lines at LF with a CR before it dropped; empty lines are
// skipped. The text lives until the process ends.
uint32_t readPathsFromInput(Check& check, CheckArgument*& paths) {
    size_t capacity = 64 * 1024;
    size_t used = 0;
    char* text = static_cast<char*>(allocateZeroed(check.heap, capacity + 1));
    for (;;) {
        if (used == capacity) {
            text = static_cast<char*>(reallocateZeroed(check.heap, text, capacity * 2 + 1));
            capacity *= 2;
        }
        uint32_t got = check.console.readInput(text + used, uint32_t(capacity - used));
        if (got == 0) break;
        used += got;
    }
    text[used] = '\0';
    uint32_t lines = 0;
    for (size_t i = 0; i < used; ++i) lines += text[i] == '\n';
    paths = static_cast<CheckArgument*>(allocateZeroed(check.heap, (size_t(lines) + 2) * sizeof(CheckArgument)));
    uint32_t count = 0;
    for (size_t start = 0; start < used;) {
        size_t end = start;
        while (end < used && text[end] != '\n') ++end;
        size_t stop = end;
        if (stop > start && text[stop - 1] == '\r') --stop;
        text[stop] = '\0';
        if (stop > start && std::strlen(text + start) > 0) paths[count++] = CheckArgument{text + start, true};
        start = end + 1;
    }
    return count;
}

enum class Mode { report, list, why };

int usageError(CheckConsole& console, const char* what, const char* argument) {
    console.writeError("mavrelScanCheck: ");
    console.writeError(what);
    if (argument) console.writeError(argument);
    console.writeError("\r\n");
    console.writeError(usageText);
    return checkImpossible;
}

}  // namespace

const char* rulesTextOf(const char* argumentText) {
    if (!argumentText) return nullptr;
    const char* at = argumentText;
    for (;;) {
        while (*at == ' ' || *at == '\t') ++at;
        if (!*at) return nullptr;
        if (std::strncmp(at, "--rules", 7) == 0 && (at[7] == '\0' || at[7] == ' ' || at[7] == '\t'))
            return at[7] ? at + 8 : at + 7;
        bool quoted = false;
        while (*at && (quoted || (*at != ' ' && *at != '\t'))) {
            if (*at == '"') quoted = !quoted;
            ++at;
        }
    }
}

int runCheck(ScanRun& run, Platform& platform, CheckConsole& console, const CheckArgument* arguments,
             uint32_t argumentCount) {
    Mode mode = Mode::report;
    bool fromInput = false;
    bool rulesGiven = false;
    uint32_t firstPath = 0;
    uint32_t pathCount = 0;
    for (uint32_t i = 0; i < argumentCount; ++i) {
        const CheckArgument& argument = arguments[i];
        const char* text = argument.text;
        if (argument.exact && std::strcmp(text, "--rules") == 0) {
            rulesGiven = true;
            break;
        }
        if (argument.exact && (std::strcmp(text, "/?") == 0 || std::strcmp(text, "--help") == 0)) {
            console.writeOut(usageText, sizeof usageText - 1);
            return checkClean;
        }
        if (mode == Mode::why) {
            if (argument.exact && std::strcmp(text, "--stdin") == 0 && pathCount == 0 && !fromInput) {
                fromInput = true;
                continue;
            }
            if (fromInput) return usageError(console, "--why --stdin takes no paths of its own: ", text);
            if (pathCount == 0) firstPath = i;
            ++pathCount;
            continue;
        }
        if (mode == Mode::report && argument.exact && std::strcmp(text, "--list") == 0) {
            mode = Mode::list;
        } else if (mode == Mode::report && argument.exact && std::strcmp(text, "--why") == 0) {
            mode = Mode::why;
        } else {
            return usageError(console, "unknown argument: ", text);
        }
    }
    if (mode == Mode::why && pathCount == 0 && !fromInput) return usageError(console, "--why needs paths or --stdin", nullptr);

    ReadOnlyPlatform guard(platform, console);
    run.platform = &guard;
    outOfMemoryContext = {&guard, &console};
    run.heap.platform = &guard;
    run.heap.exhausted = endCheckOutOfMemory;
    run.heap.context = &outOfMemoryContext;

    const char* rulesText = "";
    if (rulesGiven) {
        rulesText = rulesTextOf(guard.commandLineArguments());
        if (!rulesText) {
            console.writeError("mavrelScanCheck: the rule text after --rules cannot be written in the code page, so "
                               "mavrelScan would refuse it.\r\n");
            return checkImpossible;
        }
    }

    if (openProgramFolder(run) != RunStart::ready) return checkImpossible;
    RunLock lock(guard, run.programFolder);
    RunStart start = loadRunSettings(run);
    if (start == RunStart::refused) return checkImpossible;
    if (start == RunStart::noRuleFile) {
        console.writeError("mavrelScanCheck: there is no ScanRule.ini in ");
        console.writeError(run.programFolder);
        console.writeError(", so mavrelScan would not run.\r\n");
        return checkImpossible;
    }

    Check check(run, guard, console, mode == Mode::why);
    prepareRules(run, rulesText, &check.ruleLineNumbers);
    check.lines = static_cast<LineFacts*>(allocateZeroed(run.heap, (size_t(run.ruleLines.count) + 1) * sizeof(LineFacts)));
    create(check.folderKeys, run.heap, 2);

    // The scan over the cache as a run would use it; the records a run keeps for the next cache
    // are never written (writeListingCache is not called).
    openListingCache(run);
    run.observer = &check;
    runScanPlan(run);
    run.observer = nullptr;

    readCurrentList(check);
    check.oldList = mergePriorityStock(guard, run.heap, run.settings.PathFilePath, run.ruleSource,
                                       run.settings.PriorityStockCount, run.output, &check.merge);
    if (check.oldList == OldPathList::unreadable) {
        console.writeError("mavrelScanCheck: the path list ");
        console.writeError(run.settings.PathFilePath);
        console.writeError(" is there but cannot be read, so mavrelScan would not replace it.\r\n");
        return checkImpossible;
    }
    decideEntries(check);

    LineWriter out{console, run.heap};
    int exitCode = checkClean;
    if (mode == Mode::list) {
        writeList(check, out);
    } else if (mode == Mode::report) {
        uint32_t warnings = reportRuleLines(check, out);
        reportMerge(check, out, warnings);
        if (warnings > 0) exitCode = checkFindings;
    } else {
        indexForVerdicts(check);
        const CheckArgument* paths = arguments + firstPath;
        CheckArgument* fromStdin = nullptr;
        if (fromInput) pathCount = readPathsFromInput(check, fromStdin);
        if (fromInput) paths = fromStdin;
        for (uint32_t i = 0; i < pathCount; ++i) {
            if (!writeVerdict(check, out, paths[i])) exitCode = checkFindings;
        }
    }
    out.flush();
    if (out.failed) {
        console.writeError("mavrelScanCheck: standard output could not be written.\r\n");
        return checkImpossible;
    }
    return exitCode;
}
