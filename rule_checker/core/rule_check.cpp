// The check of the rules: the scanner's own run over a read-only platform, with the origin of
// every path recorded, and the three answers made from it: the report, the list and the verdicts.
#include "rule_checker/core/rule_check.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "rule_checker/core/check.h"
#include "rule_checker/core/check_report.h"
#include "rule_checker/core/check_verdicts.h"
#include "rule_checker/core/line_writer.h"
#include "rule_checker/core/read_only_platform.h"
#include "scanner/core/file_text.h"
#include "scanner/core/run_pipeline.h"
#include "scanner/core/scan_plan.h"

namespace {

constexpr char usageText[] =
    "usage: mavrelScanCheck [--list | --why PATH... | --why --stdin] [--rules TEXT]\r\n"
    "  (no option)    a report on the rules: what every rule line did in this run, and the merge\r\n"
    "  --list         the path list a run would write, byte for byte\r\n"
    "  --why PATH...  for each path: listed or not-listed, the line that decides, and why\r\n"
    "  --why --stdin  the same, for paths read from standard input, one per line\r\n"
    "  --             every argument after it is a path, even one that begins with -\r\n"
    "  --rules TEXT   check the run \"mavrelScan.exe TEXT\" would make; TEXT is the rest of the\r\n"
    "                 command line, so --rules comes last\r\n"
    "  /?, --help     this text\r\n"
    "Options may come in any order. Nothing is written, and mavrel is neither told nor started.\r\n"
    "Exit codes: 0 checked, nothing to warn about or every path listed; 1 checked, with warnings\r\n"
    "or a path that is not listed; 2 could not check.\r\n";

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

// Why mavrelScan would end with exit code 2, its new list not written, although the check could
// read everything: the folder of the path list does not exist or cannot be listed, or is too
// long for the temporary file that the new list is written to beside the old one. Writes the
// cause into cause and answers 1; 0 when nothing a read can tell says
// so (whether the folder may be written to, no read tells).
int listWriteTrouble(Check& check, char* cause, size_t size) {
    const char* path = check.run.settings.PathFilePath;
    size_t cut = 0;
    bool separator = false;
    for (size_t i = 0; path[i];) {
        if (path[i] == '\\' || path[i] == '/') {
            cut = i;
            separator = true;
        }
        i += check.isLead(static_cast<unsigned char>(path[i])) && path[i + 1] ? 2 : 1;
    }
    char folder[textBufferSize];
    // A drive's root, or the current drive's, keeps its "\".
    bool root = separator && (cut == 0 || (cut == 2 && path[1] == ':'));
    if (!separator) {
        std::snprintf(folder, sizeof folder, ".");
    } else {
        std::snprintf(folder, sizeof folder, "%.*s", int(root ? cut + 1 : cut), path);
    }
    if (std::strlen(folder) > maxTemporaryFolderLength) {
        std::snprintf(cause, size,
                      "the folder of the path list %s is longer than %u characters, too long for the temporary file "
                      "the new list is written to beside it",
                      path, unsigned(maxTemporaryFolderLength));
        return 1;
    }
    if (!check.platform.pathExists(folder)) {
        std::snprintf(cause, size, "the folder %s of the path list %s does not exist", folder, path);
        return 1;
    }
    char searchText[textBufferSize + 8];
    std::snprintf(searchText, sizeof searchText, "%s%s*.*", folder, root ? "" : "\\");
    FoundEntry entry;
    SearchToken search = check.platform.findFirst(searchText, entry);
    if (!search) {
        std::snprintf(cause, size, "the folder %s of the path list %s cannot be read", folder, path);
        return 1;
    }
    check.platform.findClose(search);
    return 0;
}

void writeList(Check& check, LineWriter& out) {
    for (uint32_t i = 0; i < check.run.output.count; ++i) {
        if (check.fate[i] != EntryFate::written) continue;
        out.add(check.run.output.items[i]);
        out.endLine();
    }
}

// Standard input, whole, cut into lines at LF with a CR before it dropped; empty lines are
// skipped. The text lives until the process ends.
uint32_t readPathsFromInput(Check& check, CheckConsole& console, CheckArgument*& paths) {
    size_t capacity = 64 * 1024;
    size_t used = 0;
    char* text = static_cast<char*>(allocateZeroed(check.heap, capacity + 1));
    for (;;) {
        if (used == capacity) {
            text = static_cast<char*>(reallocateZeroed(check.heap, text, capacity * 2 + 1));
            capacity *= 2;
        }
        uint32_t got = console.readInput(text + used, uint32_t(capacity - used));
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

// What the options before "--rules" ask for, and the paths among them, in order.
struct CheckOptions {
    Mode mode = Mode::report;
    bool help = false;
    bool fromInput = false;
    CheckArgument* paths = nullptr;
    uint32_t pathCount = 0;
};

int usageError(CheckConsole& console, const char* what, const char* argument) {
    console.writeError("mavrelScanCheck: ");
    console.writeError(what);
    if (argument) console.writeError(argument);
    console.writeError("\r\n");
    console.writeError(usageText);
    return 0;
}

// Memory ran out: the check ends at once.
[[noreturn]] void endCheckOutOfMemory(CheckConsole& console, Platform& platform) {
    console.writeError("mavrelScanCheck: memory ran out; nothing was checked.\r\n");
    platform.endProcess(checkImpossible);
    std::abort();
}

// Refusals of the read-only platform: a stage's message goes to standard error; the changes a
// stage would have made are simply not made.
class RefusalsToConsole final : public Refusals {
public:
    explicit RefusalsToConsole(CheckConsole& console) : console_(console) {}

    void messageRefused(const char* text) override {
        console_.writeError("mavrelScanCheck: ");
        // The stages' messages end their lines with LF alone; standard error gets CR LF.
        for (const char* line = text;;) {
            const char* end = std::strchr(line, '\n');
            if (!end) {
                console_.writeError(line);
                break;
            }
            console_.writeError(line, size_t(end - line));
            console_.writeError("\r\n");
            line = end + 1;
        }
        console_.writeError("\r\n");
    }
    void changeRefused(const char*) override {}

private:
    CheckConsole& console_;
};

// What the check adds to the scanner's pipeline: the observer of the scan and of the decided
// output, and the answers at the end.
class CheckFrontEnd final : public RunFrontEnd {
public:
    CheckFrontEnd(ScanRun& run, CheckConsole& console, const CheckOptions& request, const char* rulesText)
        : check_(run, request.mode == Mode::why), console_(console), request_(request), rulesText_(rulesText) {}

    const char* commandLineRules(Platform&) override { return rulesText_; }

    // The scan over the cache as a run would use it; the records a run keeps for the next cache
    // are never written (writeListingCache is not called).
    ScanControl scan(ScanRun& run, ScanContext& scan) override {
        beginCheck(check_);
        scan.observer = &check_;
        uint32_t leftOutBefore = check_.platform.namesLeftOut();
        ScanControl control = runScanPlan(scan, run.plan);
        check_.namesLeftOut = check_.platform.namesLeftOut() - leftOutBefore;
        return control;
    }

    void scanCompleted(ScanRun&) override { readCurrentList(check_); }
    MergeRecord* mergeRecord() override { return &check_.merge; }
    void outputBegins(ScanRun&) override { beginOutputCheck(check_); }
    void entryDecided(uint32_t index, const char*, EntryFate fate, uint32_t exclusion) override {
        checkEntry(check_, index, fate, exclusion);
    }

    int finish(ScanRun& run, RunEnd end) override;

    [[noreturn]] void outOfMemory(ScanRun& run) override { endCheckOutOfMemory(console_, *run.platform); }

private:
    int answer(ScanRun& run);

    Check check_;
    CheckConsole& console_;
    const CheckOptions& request_;
    const char* rulesText_;
};

int CheckFrontEnd::finish(ScanRun& run, RunEnd end) {
    switch (end) {
        case RunEnd::noRuleFile:
            console_.writeError("mavrelScanCheck: there is no ScanRule.ini in ");
            console_.writeError(run.programFolder);
            console_.writeError(", so mavrelScan would not run.\r\n");
            return checkImpossible;
        case RunEnd::ruleFileUnreadable:
            console_.writeError("mavrelScanCheck: ScanRule.ini is there but cannot be read, so mavrelScan would refuse to "
                                "run (exit code 6).\r\n");
            return checkImpossible;
        case RunEnd::oldListUnreadable:
            console_.writeError("mavrelScanCheck: the path list ");
            console_.writeError(run.settings.PathFilePath);
            console_.writeError(" is there but cannot be read, so mavrelScan would not replace it.\r\n");
            return checkImpossible;
        case RunEnd::decided: endOutputCheck(check_); return answer(run);
        // The stage's own message has been told; nothing else stops a check.
        case RunEnd::refused:
        case RunEnd::noRuleText:
        case RunEnd::cancelled: break;
    }
    return checkImpossible;
}

// The report, the list or the verdicts, on standard output. A run that would end with exit code
// 2 is told first (in the report, otherwise on standard error), and the check ends with 1: the
// answers are those of the list the run would try to write.
int CheckFrontEnd::answer(ScanRun& run) {
    LineWriter out{console_, run.heap};
    int exitCode = checkClean;
    char cause[2 * textBufferSize + 200];
    bool wouldFail = listWriteTrouble(check_, cause, sizeof cause);
    if (wouldFail) {
        exitCode = checkFindings;
        const char* opening = "mavrelScan would end with exit code 2 and leave the old list as it is: ";
        if (request_.mode == Mode::report) {
            out.add("WARNING: ");
            out.add(opening);
            out.add(cause);
            out.endLine();
        } else {
            console_.writeError("mavrelScanCheck: ");
            console_.writeError(opening);
            console_.writeError(cause);
            console_.writeError(".\r\n");
        }
    }
    if (request_.mode == Mode::list) {
        writeList(check_, out);
    } else if (request_.mode == Mode::report) {
        if (writeReport(check_, out, wouldFail ? 1 : 0) > 0) exitCode = checkFindings;
    } else {
        indexForVerdicts(check_);
        const CheckArgument* paths = request_.paths;
        uint32_t pathCount = request_.pathCount;
        CheckArgument* fromStdin = nullptr;
        if (request_.fromInput) {
            pathCount = readPathsFromInput(check_, console_, fromStdin);
            paths = fromStdin;
        }
        for (uint32_t i = 0; i < pathCount; ++i) {
            if (!writeVerdict(check_, out, paths[i])) exitCode = checkFindings;
        }
    }
    out.flush();
    if (out.failed) {
        console_.writeError("mavrelScanCheck: standard output could not be written.\r\n");
        return checkImpossible;
    }
    return exitCode;
}

// Reads the options in any order. An argument that begins with "-" is an option unless it comes
// after "--" ("/?" is one too); every other argument is a path. Answers 0 after telling the
// console what is wrong.
int readOptions(Heap& heap, CheckConsole& console, const CheckCommandLine& commandLine, CheckOptions& options) {
    options.paths = static_cast<CheckArgument*>(allocateZeroed(heap, (size_t(commandLine.count) + 1) * sizeof(CheckArgument)));
    bool list = false;
    bool why = false;
    bool onlyPaths = false;
    for (uint32_t i = 0; i < commandLine.count; ++i) {
        const CheckArgument& argument = commandLine.arguments[i];
        const char* text = argument.text;
        bool option = !onlyPaths && (text[0] == '-' || std::strcmp(text, "/?") == 0);
        if (!option) {
            options.paths[options.pathCount++] = argument;
            continue;
        }
        if (argument.exact && std::strcmp(text, "--") == 0) {
            onlyPaths = true;
        } else if (argument.exact && (std::strcmp(text, "/?") == 0 || std::strcmp(text, "--help") == 0)) {
            options.help = true;
        } else if (argument.exact && std::strcmp(text, "--list") == 0) {
            list = true;
        } else if (argument.exact && std::strcmp(text, "--why") == 0) {
            why = true;
        } else if (argument.exact && std::strcmp(text, "--stdin") == 0) {
            options.fromInput = true;
        } else {
            return usageError(console, "unknown option (a path that begins with - goes after --): ", text);
        }
    }
    if (options.help) return 1;
    if (list && why) return usageError(console, "--list and --why cannot be given together", nullptr);
    if (options.fromInput && !why) return usageError(console, "--stdin goes with --why", nullptr);
    if (options.pathCount > 0 && !why)
        return usageError(console, "a path to ask about goes with --why: ", options.paths[0].text);
    if (options.fromInput && options.pathCount > 0)
        return usageError(console, "--why --stdin takes no paths of its own: ", options.paths[0].text);
    if (why && !options.fromInput && options.pathCount == 0) return usageError(console, "--why needs paths or --stdin", nullptr);
    options.mode = list ? Mode::list : why ? Mode::why : Mode::report;
    return 1;
}

// The heap's handler before the pipeline takes the run over.
struct EarlyEnd {
    CheckConsole* console;
    Platform* platform;
};

void endEarlyOutOfMemory(void* context) {
    auto& end = *static_cast<EarlyEnd*>(context);
    endCheckOutOfMemory(*end.console, *end.platform);
}

}  // namespace

int runCheck(ScanRun& run, Platform& platform, CheckConsole& console, const CheckCommandLine& commandLine) {
    RefusalsToConsole refusals(console);
    ReadOnlyPlatform guard(platform, refusals);
    initRun(run, guard);
    EarlyEnd early{&console, &guard};
    run.heap.exhausted = endEarlyOutOfMemory;
    run.heap.context = &early;

    CheckOptions options;
    if (!readOptions(run.heap, console, commandLine, options)) return checkImpossible;
    if (options.help) {
        console.writeOut(usageText, sizeof usageText - 1);
        return checkClean;
    }
    const char* rulesText = "";
    if (commandLine.rulesGiven) {
        if (!commandLine.rules.exact) {
            console.writeError("mavrelScanCheck: the rule text after --rules cannot be written in the code page, so "
                               "mavrelScan would refuse it.\r\n");
            return checkImpossible;
        }
        rulesText = commandLine.rules.text;
    }
    CheckFrontEnd front(run, console, options, rulesText);
    return runPipeline(run, front);
}
