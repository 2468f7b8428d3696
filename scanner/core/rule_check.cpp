// The check of the rules: the scanner's own run over a read-only platform, with the origin of
// every path recorded, and the three answers made from it: the report, the list and the verdicts.
#include "scanner/core/rule_check.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "scanner/core/check_state.h"
#include "scanner/core/file_text.h"
#include "scanner/core/listing_cache.h"
#include "scanner/core/read_ahead.h"
#include "scanner/core/run_lock.h"

namespace rulecheck {

// Turns a path into a key under which different spellings of one place compare equal: it is
// completed from the program's folder, "." and ".." are resolved, runs of backslashes become one,
// and letters are upper-cased. With the program in "C:\App", "..\Data\.\x.txt" becomes
// "C:\DATA\X.TXT". The result lies in keyBuffer, so the next call overwrites it.
const char* Check::keyOf(const char* path, size_t length) {
    const char* folder = run.programFolder;
    size_t folderLength = std::strlen(folder);
    // The buffer has two halves, the completed path in the first and the key in the second. The 8
    // spare bytes in each cover an added backslash and the closing zero.
    size_t need = 2 * (folderLength + length + 8);
    if (need > keyCapacity) {
        keyBuffer = static_cast<char*>(reallocateZeroed(heap, keyBuffer, need));
        keyCapacity = need;
    }
    char* raw = keyBuffer;
    char* out = keyBuffer + need / 2;
    size_t rawLength = 0;
    // Appends to the first half. No zero is written behind it, so the code below goes by
    // rawLength.
    auto put = [&](const char* text, size_t size) {
        std::memcpy(raw + rawLength, text, size);
        rawLength += size;
    };
    bool folderHasDrive = folderLength >= 2 && folder[1] == ':';
    // A second byte ":" means a drive. Drive letters are compared with bit 0x20 set, so "c:" and
    // "C:" are the same drive.
    if (length >= 2 && path[1] == ':') {
        if (length >= 3 && path[2] == '\\') {
            put(path, length);
        } else if (folderHasDrive && (path[0] | 0x20) == (folder[0] | 0x20)) {
            // "C:name" is relative to the current folder of drive C, which is the program's.
            put(folder, folderLength);
            put("\\", 1);
            put(path + 2, length - 2);
        } else {
            // A relative name on a drive other than the program's is taken from that drive's root:
            // "D:x" becomes "D:\x".
            put(path, 2);
            put("\\", 1);
            put(path + 2, length - 2);
        }
    } else if (length >= 2 && path[0] == '\\' && path[1] == '\\') {
        put(path, length);
    } else if (length == 0 || path[0] == '\\') {
        // "\" and a base folder of "" stand for the root of the current drive.
        if (folderHasDrive) put(folder, 2);
        // A path that already begins with a backslash now has two here, which the component loop
        // below reduces to one.
        put("\\", 1);
        put(path, length);
    } else {
        put(folder, folderLength);
        put("\\", 1);
        put(path, length);
    }

    // The root is the part that ".." cannot climb out of: the drive, the server and share, or
    // nothing.
    size_t root = 0;
    if (rawLength >= 2 && raw[1] == ':') {
        root = 2;
    } else if (rawLength >= 2 && raw[0] == '\\' && raw[1] == '\\') {
        // A network path's root is its server and share.
        root = 2;
        // First pass the server, then the share: for "\\srv\pub\x" root goes from 2 to 5, steps
        // over the backslash to 6 and ends at 9, behind "\\srv\pub". Lead bytes are stepped over
        // together with their second byte, which may have the value of a backslash.
        for (int part = 0; part < 2 && root < rawLength; ++part) {
            while (root < rawLength && raw[root] != '\\') root += isLead(raw[root]) && root + 1 < rawLength ? 2 : 1;
            if (part == 0 && root < rawLength) ++root;
        }
    }
    std::memcpy(out, raw, root);
    size_t outLength = root;
    // A stack of the key's length before each component; it is shared between calls, so it is
    // emptied here.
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
            // Going up cuts the key back to where the last component began. With nothing left
            // above the root, ".." is dropped.
            if (componentStarts.count > 0) outLength = componentStarts.items[--componentStarts.count];
            continue;
        }
        // The length is noted before the backslash is written, so a later ".." removes the
        // separator along with the name.
        push(heap, componentStarts, uint32_t(outLength));
        out[outLength++] = '\\';
        std::memcpy(out + outLength, raw + start, size);
        outLength += size;
    }
    // A path with no components left still gets one backslash, so "C:" and "C:\." both give "C:\".
    if (outLength == root) out[outLength++] = '\\';
    out[outLength] = '\0';
    bool ascii = true;
    for (size_t i = 0; i < outLength; ++i) {
        if (static_cast<unsigned char>(out[i]) >= 0x80) ascii = false;
    }
    // Bytes below 0x80 can be upper-cased one by one. A single byte above that may belong to a
    // double-byte character, whose second byte can look like a small letter, so the platform then
    // does the whole key.
    if (ascii) {
        for (size_t i = 0; i < outLength; ++i) {
            if (out[i] >= 'a' && out[i] <= 'z') out[i] = char(out[i] - 'a' + 'A');
        }
    } else {
        platform.upperCase(out);
    }
    return out;
}

// ruleLine is an index into the prepared rule lines; ruleLineNumbers turns it into the line of the
// rule file. Rules from the command line have no such line.
void addRuleSource(Check& check, LineWriter& out, uint32_t ruleLine) {
    if (check.run.ruleSource == RuleSource::CommandLine) {
        out.add("command-line");
        return;
    }
    out.add("ScanRule.ini:");
    out.number(check.ruleLineNumbers[ruleLine]);
}

// An old line by the number an editor shows for it in the list's file.
static uint32_t oldLineNumber(const Check& check, uint32_t oldLine) {
    if (check.currentLineNumbers && oldLine < check.currentLines.count) return check.currentLineNumbers[oldLine];
    return oldLine + 1;
}

// An origin is one number with two meanings: with oldListBit set the rest is the index of an old
// list line, otherwise it is the index of a rule line.
void addSource(Check& check, LineWriter& out, uint32_t origin) {
    if (origin & oldListBit) {
        out.add(check.listLabel);
        out.add(":");
        out.number(oldLineNumber(check, origin & ~oldListBit));
        return;
    }
    addRuleSource(check, out, origin);
}

// entry is the index in the merged output and matters just for old lines, whose text is the output
// entry itself.
const char* originText(Check& check, uint32_t origin, uint32_t entry) {
    if (origin & oldListBit) return check.run.output.items[entry];
    return check.run.ruleLines.items[origin];
}

}  // namespace rulecheck

namespace {

using namespace rulecheck;

// An array, not a pointer, so that sizeof gives runCheck the length to write.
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

struct OutOfMemoryContext {
    Platform* platform;
    CheckConsole* console;
    ScanRun* run;
};

// Kept outside runCheck because the heap holds its address; runCheck fills it before it sets the
// handler.
OutOfMemoryContext outOfMemoryContext;

// The heap's handler for exhausted memory. The helpers are stopped before the process ends, and
// the platform here is the read-only one, whose endProcess does not return, so the failed
// allocation is not resumed.
void endCheckOutOfMemory(void* context) {
    auto& end = *static_cast<OutOfMemoryContext*>(context);
    stopReadAhead(*end.run);
    end.console->writeError("mavrelScanCheck: memory ran out; nothing was checked.\r\n");
    end.platform->endProcess(checkImpossible);
}

// Keeps the lines of the present list and their numbers in its file, so that verdicts and reports
// can point to them.
void readCurrentList(Check& check) {
    const char* path = check.run.settings.PathFilePath;
    // The label drops a leading ".\", as the list's place is told relative to the program.
    const char* label = (path[0] == '.' && path[1] == '\\') ? path + 2 : path;
    std::snprintf(check.listLabel, sizeof check.listLabel, "%s", label);
    // Created before the file is read, so that a list that cannot be read leaves an empty but
    // usable list of lines.
    create(check.currentLines, check.heap, 2);
    char* text = readWholeFile(check.platform, check.heap, path);
    if (!text) return;
    // The same separators cut the numbers and the lines, so that index i means the same line in
    // both.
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
    // The rule line behind each new entry, by its position before the merge. The extra slot keeps
    // the size above zero when there are no new entries.
    auto* newOrigin = static_cast<uint32_t*>(allocateZeroed(check.heap, (size_t(newCount) + 1) * sizeof(uint32_t)));
    uint32_t literals = run.plan.literalEntries.count;
    for (uint32_t i = 0; i < literals && i < newCount; ++i) newOrigin[i] = run.plan.origins.literalEntries[i];
    for (uint32_t s = 0; s < check.segmentStart.count; ++s) {
        // A segment ends where the next one starts, the last at newCount. Starts of 3, 3 and 7
        // with 9 new entries give an empty segment, then entries 3 to 6, then 7 and 8.
        uint32_t end = s + 1 < check.segmentStart.count ? check.segmentStart.items[s + 1] : newCount;
        for (uint32_t i = check.segmentStart.items[s]; i < end; ++i) newOrigin[i] = check.segmentLine.items[s];
    }
    // Counts what each line appended before any fate is known, so entries that turn out repeated
    // or excluded are included.
    for (uint32_t i = 0; i < newCount; ++i) ++check.lines[newOrigin[i]].appended;

    size_t slots = size_t(output.count) + 1;
    check.origin = static_cast<uint32_t*>(allocateZeroed(check.heap, slots * sizeof(uint32_t)));
    check.fate = static_cast<EntryFate*>(allocateZeroed(check.heap, slots * sizeof(EntryFate)));
    check.exclusionOf = static_cast<uint32_t*>(allocateZeroed(check.heap, slots * sizeof(uint32_t)));
    for (uint32_t i = 0; i < output.count; ++i) {
        // Without a merge there are no index tables, and an entry's output position is its
        // position among the new ones.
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
            // A repeat is counted in total alone and not against the line that appended it.
            ++check.repeats;
        } else {
            ++check.excludedCount;
            // Charged to the rule line of the exclusion that matched, not to the line that brought
            // the entry in.
            ++check.lines[run.plan.origins.exclusions[exclusion]].excluded;
        }
    }
    release(check.heap, newOrigin);
}

// Relies on the fates set by decideEntries and keeps the order of the output.
void writeList(Check& check, LineWriter& out) {
    for (uint32_t i = 0; i < check.run.output.count; ++i) {
        if (check.fate[i] != EntryFate::written) continue;
        out.add(check.run.output.items[i]);
        out.endLine();
    }
}

// Standard input, whole, cut into lines at LF with a CR before it dropped; empty lines are
// skipped. The text lives until the process ends.
uint32_t readPathsFromInput(Check& check, CheckArgument*& paths) {
    size_t capacity = 64 * 1024;
    size_t used = 0;
    // One byte beyond capacity is kept for the closing zero, also when the buffer grows.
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
    // Each LF ends one line and a last line may lack it, so the count of LFs plus one is enough:
    // "a", LF, "b" has one LF and two paths.
    uint32_t lines = 0;
    for (size_t i = 0; i < used; ++i) lines += text[i] == '\n';
    paths = static_cast<CheckArgument*>(allocateZeroed(check.heap, (size_t(lines) + 2) * sizeof(CheckArgument)));
    uint32_t count = 0;
    for (size_t start = 0; start < used;) {
        size_t end = start;
        while (end < used && text[end] != '\n') ++end;
        size_t stop = end;
        if (stop > start && text[stop - 1] == '\r') --stop;
        // Ends the line in place, over its CR or LF. A last line without LF writes at text[used],
        // which the extra byte covers.
        text[stop] = '\0';
        // The strlen test also skips a line that begins with a zero byte, which would read as an
        // empty path.
        if (stop > start && std::strlen(text + start) > 0) paths[count++] = CheckArgument{text + start, true};
        start = end + 1;
    }
    return count;
}

enum class Mode { report, list, why };

// Returns the exit code, so that a caller can report and leave in one statement. argument may be
// null.
int usageError(CheckConsole& console, const char* what, const char* argument) {
    console.writeError("mavrelScanCheck: ");
    console.writeError(what);
    if (argument) console.writeError(argument);
    console.writeError("\r\n");
    console.writeError(usageText);
    return checkImpossible;
}

}  // namespace

// Finds the rule text in the raw command line and returns a pointer into it, quotes and blanks
// kept: from --list --rules a "b c" it gives a "b c". Null means there is no --rules word.
const char* rulesTextOf(const char* argumentText) {
    if (!argumentText) return nullptr;
    const char* at = argumentText;
    for (;;) {
        while (*at == ' ' || *at == '\t') ++at;
        if (!*at) return nullptr;
        // The word must end here, so "--rulesX" does not match. One blank behind it is dropped; at
        // the end of the line the rule text is empty.
        if (std::strncmp(at, "--rules", 7) == 0 && (at[7] == '\0' || at[7] == ' ' || at[7] == '\t'))
            return at[7] ? at + 8 : at + 7;
        // A blank inside quotes does not end a word, so a --rules within a quoted argument is
        // passed over.
        bool quoted = false;
        while (*at && (quoted || (*at != ' ' && *at != '\t'))) {
            if (*at == '"') quoted = !quoted;
            ++at;
        }
    }
}

// Reads the arguments, runs the scan and the merge behind the read-only platform, then writes one
// of the three answers. Returns checkClean, checkFindings or checkImpossible.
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
        // What follows is rule text and not options, so the loop stops; the text is taken later
        // from the raw command line.
        if (argument.exact && std::strcmp(text, "--rules") == 0) {
            rulesGiven = true;
            break;
        }
        if (argument.exact && (std::strcmp(text, "/?") == 0 || std::strcmp(text, "--help") == 0)) {
            console.writeOut(usageText, sizeof usageText - 1);
            return checkClean;
        }
        if (mode == Mode::why) {
            // Means standard input just when it comes directly after --why. Behind a path it is
            // taken as a path itself.
            if (argument.exact && std::strcmp(text, "--stdin") == 0 && pathCount == 0 && !fromInput) {
                fromInput = true;
                continue;
            }
            if (fromInput) return usageError(console, "--why --stdin takes no paths of its own: ", text);
            // From here to --rules the arguments are all paths, so the first index and the count
            // describe them.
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

    // Everything below goes through this guard, and the run and its heap point to it.
    ReadOnlyPlatform guard(platform, console);
    run.platform = &guard;
    outOfMemoryContext = {&guard, &console, &run};
    run.heap.platform = &guard;
    run.heap.exhausted = endCheckOutOfMemory;
    run.heap.context = &outOfMemoryContext;
    run.readAheadHelpers = readAheadHelpersFor(guard.processorCount());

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
    // Held until runCheck returns, so through the scan, the merge and the answer.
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
    // Sized by the rule lines, so it must follow prepareRules. The zeroed counters are what
    // decideEntries adds to.
    check.lines = static_cast<LineFacts*>(allocateZeroed(run.heap, (size_t(run.ruleLines.count) + 1) * sizeof(LineFacts)));
    create(check.folderKeys, run.heap, 2);

    // The scan over the cache as a run would use it; the records a run keeps for the next cache
    // are never written (writeListingCache is not called).
    openListingCache(run);
    run.observer = &check;
    // The platform's counter runs on, so the difference leaves out names counted before the scan.
    uint32_t leftOutBefore = check.platform.namesLeftOut();
    runScanPlan(run);
    check.namesLeftOut = check.platform.namesLeftOut() - leftOutBefore;
    // The check observes the scan alone, not the merge that follows.
    run.observer = nullptr;

    readCurrentList(check);
    // Changes run.output and notes in check.merge where each entry came from; decideEntries needs
    // both.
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
        if (writeReport(check, out) > 0) exitCode = checkFindings;
    } else {
        // Must come before the first writeVerdict.
        indexForVerdicts(check);
        const CheckArgument* paths = arguments + firstPath;
        CheckArgument* fromStdin = nullptr;
        if (fromInput) pathCount = readPathsFromInput(check, fromStdin);
        if (fromInput) paths = fromStdin;
        for (uint32_t i = 0; i < pathCount; ++i) {
            // One unfavourable verdict settles the exit code, but the remaining paths are still
            // answered.
            if (!writeVerdict(check, out, paths[i])) exitCode = checkFindings;
        }
    }
    // Flushed before failed is read, so that an error in the last write counts too.
    out.flush();
    if (out.failed) {
        console.writeError("mavrelScanCheck: standard output could not be written.\r\n");
        return checkImpossible;
    }
    return exitCode;
}
