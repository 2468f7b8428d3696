// The check of one run: what its scan tells the observer, the keys of paths, the origin and fate
// of every entry, and the sources the answers name.
#include "rule_checker/core/check.h"

#include <cstdio>
#include <cstring>

// Grows to 64 numbers, then doubles. Growing may move the array, so a pointer into items does not
// outlive a push.
void push(Heap& heap, Numbers& numbers, uint32_t value) {
    if (numbers.count == numbers.capacity) {
        uint32_t grown = numbers.capacity ? numbers.capacity * 2 : 64;
        numbers.items = static_cast<uint32_t*>(reallocateZeroed(heap, numbers.items, size_t(grown) * sizeof(uint32_t)));
        numbers.capacity = grown;
    }
    numbers.items[numbers.count++] = value;
}

// Makes the spec's rule line the current one, to which the callbacks that follow are charged. The
// output count noted here is where the spec's entries begin; they end where the next segment
// begins, so specs must be reported in the order they run.
void Check::specStarted(RuleKind kind, uint32_t planIndex) {
    const PlanOrigins& origins = run.plan.origins;
    currentLine = kind == RuleKind::flat ? origins.flatSpecs[planIndex] : origins.treeSpecs[planIndex];
    lines[currentLine].scanned = true;
    expectingBase = true;
    push(heap, segmentStart, run.output.count);
    push(heap, segmentLine, currentLine);
}

namespace {

// A copy of text on the heap, which lives as long as the check.
const char* copyOf(Heap& heap, const char* text, size_t length) {
    // The extra byte stays zero and ends the copy.
    char* copy = static_cast<char*>(allocateZeroed(heap, length + 1));
    std::memcpy(copy, text, length);
    return copy;
}

// Whether one of the ";"-separated patterns of token ends in a blank or a dot, as no file name
// does: "*.h ; *.hpp" is "*.h " and "*.hpp" to the matcher, and lists no ".h" file.
bool endsInBlankOrDot(const char* token) {
    // A pattern ends at ";" or at the end of the token, so looking one byte ahead is enough to
    // find a blank or dot in last place.
    for (const char* at = token; *at; ++at) {
        char next = at[1];
        if ((*at == ' ' || *at == '\t' || *at == '.') && (next == ';' || next == '\0')) return true;
    }
    return false;
}

}  // namespace

// Patterns are looked for from the second token on. The first trap found is kept for the line,
// even when several specs come from it, and is copied so that it does not depend on the token
// list.
void Check::specTokenised(const StringList& tokens) {
    LineFacts& facts = lines[currentLine];
    facts.hasPattern |= tokens.count >= 2;
    for (uint32_t i = 1; i < tokens.count && !facts.patternTrap; ++i) {
        const char* token = tokens.items[i];
        if (std::strcmp(token, "\\") != 0 && endsInBlankOrDot(token)) facts.patternTrap = copyOf(heap, token, std::strlen(token));
    }
}

void Check::folderListed(const char* folder, uint32_t length, bool listed) {
    LineFacts& facts = lines[currentLine];
    // The first folder reported after specStarted is the spec's base; the flag is cleared so that
    // later ones count as folders below it.
    bool base = expectingBase;
    if (expectingBase) {
        expectingBase = false;
        facts.baseTried = true;
        facts.baseListed |= listed;
    }
    if (!listed) {
        if (base) {
            // A base that fails is kept apart from failures below it: those are counted, and only
            // the first is kept by name.
            if (!facts.base) facts.base = copyOf(heap, folder, length);
        } else if (facts.foldersUnlisted++ == 0) {
            facts.firstUnlisted = copyOf(heap, folder, length);
        }
        if (recordFolders) {
            uint32_t folderAt = folderOf(folder, length);
            // The first line to fail on a folder keeps it. The text is stored as that scan spelt
            // it, since the key is upper-cased; append answers the new count, so the index is one
            // less.
            if (folderUnlistedBy.items[folderAt] == none) {
                folderUnlistedBy.items[folderAt] = currentLine;
                folderUnlistedText.items[folderAt] = append(unlistedFolders, folder, length) - 1;
            }
        }
        return;
    }
    ++facts.foldersListed;
    if (recordFolders) {
        uint32_t folderAt = folderOf(folder, length);
        if (folderReachedBy.items[folderAt] == none) folderReachedBy.items[folderAt] = currentLine;
    }
}

// Charged to the rule line of the skip folder, not to the line whose walk was kept out.
void Check::folderSkipped(const char* folder, uint32_t skipIndex) {
    uint32_t skipLine = run.plan.origins.skipFolders[skipIndex];
    ++lines[skipLine].keptOut;
    if (recordFolders) {
        uint32_t folderAt = folderOf(folder, uint32_t(std::strlen(folder)));
        if (folderSkippedBy.items[folderAt] == none) folderSkippedBy.items[folderAt] = skipLine;
    }
}

// Gives the folder's index, adding it when its key is new. The four number arrays run parallel to
// folderKeys, so each new key must push one value onto every one of them.
uint32_t Check::folderOf(const char* folder, uint32_t length) {
    const char* key = keyOf(folder, length);
    uint32_t at = findText(folderIndex, key);
    if (at != notIndexed) return at;
    uint32_t count = append(folderKeys, key);
    at = count - 1;
    // The index gets the list's copy, because key lies in keyBuffer, which the next keyOf
    // overwrites.
    addText(heap, folderIndex, folderKeys.items[at], at);
    push(heap, folderReachedBy, none);
    push(heap, folderSkippedBy, none);
    push(heap, folderUnlistedBy, none);
    push(heap, folderUnlistedText, none);
    return at;
}

namespace {

// The path as the program folder resolves it, before "." and ".." are taken out: a drive's own
// path as it is, "C:name" and "name" below the program folder, "\name" on its drive.
size_t resolveAgainstFolder(const char* folder, const char* path, size_t length, char* raw) {
    // raw must have room for the folder, a separator and the path. With C:\Tools as program
    // folder, "c:x.h" becomes C:\Tools\x.h, while "D:x.h" becomes D:\x.h, as if given from that
    // drive's root.
    size_t folderLength = std::strlen(folder);
    size_t rawLength = 0;
    auto put = [&](const char* text, size_t size) {
        std::memcpy(raw + rawLength, text, size);
        rawLength += size;
    };
    bool folderHasDrive = folderLength >= 2 && folder[1] == ':';
    if (length >= 2 && path[1] == ':') {
        if (length >= 3 && path[2] == '\\') {
            // Setting bit 0x20 makes the drive letters compare without regard to case.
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
        // For "\inc" this doubles the separator, which does no harm: keyOf skips empty components.
        put("\\", 1);
        put(path, length);
    } else {
        put(folder, folderLength);
        put("\\", 1);
        put(path, length);
    }
    return rawLength;
}

}  // namespace

const char* Check::keyOf(const char* path, size_t length) {
    // "/" separates as "\" does; it is never the second byte of a two-byte character.
    if (std::memchr(path, '/', length)) {
        // The caller's text is const, so the separators are changed in a copy, in a buffer that is
        // reused and only grows.
        if (length + 1 > slashCapacity) {
            slashBuffer = static_cast<char*>(reallocateZeroed(heap, slashBuffer, length + 1));
            slashCapacity = length + 1;
        }
        for (size_t i = 0; i < length; ++i) slashBuffer[i] = path[i] == '/' ? '\\' : path[i];
        slashBuffer[length] = '\0';
        path = slashBuffer;
    }
    // One buffer holds two halves: the resolved path and the key built from it. A folder of 8
    // bytes and a path of 10 need 2 * (8 + 10 + 8) = 52, so the key starts at 26. The 8 spare
    // bytes cover added separators and the final zero.
    size_t need = 2 * (std::strlen(run.programFolder) + length + 8);
    if (need > keyCapacity) {
        keyBuffer = static_cast<char*>(reallocateZeroed(heap, keyBuffer, need));
        keyCapacity = need;
    }
    char* raw = keyBuffer;
    char* out = keyBuffer + need / 2;
    size_t rawLength = resolveAgainstFolder(run.programFolder, path, length, raw);

    size_t root = 0;
    if (rawLength >= 2 && raw[1] == ':') {
        root = 2;
    } else if (rawLength >= 2 && raw[0] == '\\' && raw[1] == '\\') {
        // A network path's root is its server and share.
        root = 2;
        // For \\srv\share\dir the first pass stops at 5 and steps over the separator to 6; the
        // second stops at 11, so the root is \\srv\share. Two-byte characters are stepped over
        // whole, since their second byte can equal "\".
        for (int part = 0; part < 2 && root < rawLength; ++part) {
            while (root < rawLength && raw[root] != '\\') root += isLead(raw[root]) && root + 1 < rawLength ? 2 : 1;
            if (part == 0 && root < rawLength) ++root;
        }
    }
    std::memcpy(out, raw, root);
    size_t outLength = root;
    // A stack of the key's length before each component, so that ".." can go back to it.
    // C:\a\b\..\c pushes 2 and 4, takes back 4, which drops \b, and ends as C:\a\c.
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
            // With no component left, ".." is ignored, so a path never climbs above its root.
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
    platform.upperCase(out);
    return out;
}

void beginCheck(Check& check) {
    std::snprintf(check.tooLongReason, sizeof check.tooLongReason, "longer than the limit of %u characters",
                  unsigned(maxTextLength));
    // One element more than there are rule lines, so the array is never of size zero.
    check.lines =
        static_cast<LineFacts*>(allocateZeroed(check.heap, (size_t(check.run.ruleLines.count) + 1) * sizeof(LineFacts)));
    create(check.folderKeys, check.heap, 2);
    create(check.unlistedFolders, check.heap, 2);
}

// Must run after the scan and the merge, and before the first checkEntry, which reads the arrays
// allocated here.
void beginOutputCheck(Check& check) {
    ScanRun& run = check.run;
    const StringList& output = run.output;
    // Before the merge the output is the literal entries, then each spec's appends in turn.
    uint32_t newCount = output.count - check.merge.keptCount;
    check.newOrigin = static_cast<uint32_t*>(allocateZeroed(check.heap, (size_t(newCount) + 1) * sizeof(uint32_t)));
    uint32_t literals = run.plan.literalEntries.count;
    for (uint32_t i = 0; i < literals && i < newCount; ++i) check.newOrigin[i] = run.plan.origins.literalEntries[i];
    // The last segment runs to newCount. With two literals, segments starting at 2 and 5 and six
    // new entries, entries 0 and 1 belong to literals, 2 to 4 to the first spec and 5 to the
    // second.
    for (uint32_t s = 0; s < check.segmentStart.count; ++s) {
        uint32_t end = s + 1 < check.segmentStart.count ? check.segmentStart.items[s + 1] : newCount;
        for (uint32_t i = check.segmentStart.items[s]; i < end; ++i) check.newOrigin[i] = check.segmentLine.items[s];
    }
    // Counted before any entry is decided, so it includes those that later turn out repeated or
    // excluded.
    for (uint32_t i = 0; i < newCount; ++i) ++check.lines[check.newOrigin[i]].appended;

    size_t slots = size_t(output.count) + 1;
    check.origin = static_cast<uint32_t*>(allocateZeroed(check.heap, slots * sizeof(uint32_t)));
    check.fate = static_cast<EntryFate*>(allocateZeroed(check.heap, slots * sizeof(EntryFate)));
    check.exclusionOf = static_cast<uint32_t*>(allocateZeroed(check.heap, slots * sizeof(uint32_t)));
}

// Without a merge, entry i is also the new entry i; after one, newIndexOf leads back to the index
// that newOrigin uses. An entry that is neither written nor a repeat must come with a valid
// exclusion index, which is looked up below.
void checkEntry(Check& check, uint32_t i, EntryFate fate, uint32_t exclusion) {
    bool merged = check.merge.oldLineOf != nullptr;
    uint32_t oldLine = merged ? check.merge.oldLineOf[i] : notFromOldList;
    check.origin[i] = oldLine != notFromOldList ? (oldLine | oldListBit)
                                                : check.newOrigin[merged ? check.merge.newIndexOf[i] : i];
    check.fate[i] = fate;
    // Keeps the exclusion's index in the plan, not its rule line.
    check.exclusionOf[i] = exclusion == noExclusion ? none : exclusion;
    if (fate == EntryFate::written) {
        ++check.writtenCount;
        // Old lines have no LineFacts, so they are counted only in the total; the bit must be
        // tested before origin serves as an index.
        if (check.origin[i] & oldListBit) {
            ++check.writtenFromOldList;
        } else {
            ++check.lines[check.origin[i]].written;
        }
    } else if (fate == EntryFate::repeat) {
        ++check.repeats;
    } else {
        ++check.excludedCount;
        ++check.lines[check.run.plan.origins.exclusions[exclusion]].excluded;
    }
}

void endOutputCheck(Check& check) {
    // Each entry's final origin is in check.origin by now, so the numbering from before the merge
    // is no longer needed.
    release(check.heap, check.newOrigin);
    check.newOrigin = nullptr;
}

// Rule text from the command line has no line numbers to name.
void addRuleSource(Check& check, LineWriter& out, uint32_t ruleLine) {
    if (check.run.ruleSource == RuleSource::CommandLine) {
        out.add("command-line");
        return;
    }
    out.add("ScanRule.ini:");
    out.number(check.run.ruleLineNumbers[ruleLine]);
}

namespace {

// An old line by the number an editor shows for it in the list's file.
uint32_t oldLineNumber(const Check& check, uint32_t oldLine) {
    // The file's own numbers are used where they are known; otherwise the index from 0 becomes a
    // number from 1.
    if (check.currentLineNumbers && oldLine < check.currentLines.count) return check.currentLineNumbers[oldLine];
    return oldLine + 1;
}

}  // namespace

void addSource(Check& check, LineWriter& out, uint32_t origin) {
    if (origin & oldListBit) {
        out.add(check.listLabel);
        out.add(":");
        out.number(oldLineNumber(check, origin & ~oldListBit));
        return;
    }
    addRuleSource(check, out, origin);
}

// An old line's text is read from the merged output, so entry must be an index into it; for a rule
// line entry is ignored.
const char* originText(Check& check, uint32_t origin, uint32_t entry) {
    if (origin & oldListBit) return check.run.output.items[entry];
    return check.run.ruleLines.items[origin];
}

const char* noKindCause(Check& check, uint32_t ruleLine, size_t* skip) {
    const char* line = check.run.ruleLines.items[ruleLine];
    size_t skipped = 0;
    const char* cause = nullptr;
    if (check.run.ruleSource == RuleSource::RuleFile && check.run.ruleLineNumbers[ruleLine] == 1 &&
        std::strncmp(line, "\xEF\xBB\xBF", 3) == 0) {
        skipped = 3;
        cause = "it begins with a UTF-8 byte-order mark, which mavrelScan reads as part of the line: save the file "
                "without one, in the ANSI code page";
    } else if (line[0] == ' ' || line[0] == '\t') {
        while (line[skipped] == ' ' || line[skipped] == '\t') ++skipped;
        cause = "it begins with a blank or a tab, and the very first character tells a line's kind";
    } else if (line[0] == '"' && check.run.ruleSource == RuleSource::CommandLine) {
        // Applies to the command line only; a rule file's line that begins with a quote gets no
        // cause.
        skipped = 1;
        cause = "it begins with a double quote: mavrelScan takes rule text on its command line byte for byte, quotes "
                "included";
    }
    // Set even without a cause, then to 0. Two blanks and a tab before the text give 3.
    if (skip) *skip = skipped;
    return cause;
}
