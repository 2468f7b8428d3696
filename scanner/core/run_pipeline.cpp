// The one run of both programs: start, scan, merge and the decided output.
#include "scanner/core/run_pipeline.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "scanner/core/file_text.h"
#include "scanner/core/folder_state_ahead.h"
#include "scanner/core/listing_cache.h"
#include "scanner/core/read_ahead.h"
#include "scanner/core/run_lock.h"
#include "scanner/core/settings.h"

namespace {

constexpr const char* ruleFilePath = ".\\ScanRule.ini";

// The heap's handler while a pipeline runs: the front end decides how the process ends.
struct OutOfMemoryEnd {
    ScanRun* run;
    RunFrontEnd* front;
};

void endOutOfMemory(void* context) {
    auto& end = *static_cast<OutOfMemoryEnd*>(context);
    // The process ends in the front end; the helpers reading folders ahead stop first.
    if (end.run->scanning) {
        stopReadAhead(*end.run->scanning);
        stopStateAhead(*end.run->scanning);
    }
    end.front->outOfMemory(*end.run);
}

// Formats into a buffer of textBufferSize bytes. Answers 0, and leaves the buffer empty, when
// the result would be longer than maxTextLength: a path is never cut into a different one.
__attribute__((format(printf, 2, 3))) int formatText(char* out, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    int length = std::vsnprintf(out, textBufferSize, format, arguments);
    va_end(arguments);
    if (length < 0 || uint32_t(length) > maxTextLength) {
        out[0] = '\0';
        return 0;
    }
    return 1;
}

void refuseLongFolder(Platform& platform) {
    char message[200];
    std::snprintf(message, sizeof message,
                  "The folder of mavrelScan.exe is too long for its files (at most %u characters).\n"
                  "Nothing was scanned and the path list was not changed.",
                  unsigned(maxTextLength));
    platform.showMessageBox(message, "mavrelScan", MessageIcon::error);
}

// A folder spelt with best-fit letters would be another folder, or none: every relative path of
// the run would resolve somewhere else.
void refuseFolderName(Platform& platform) {
    platform.showMessageBox("The name of the folder of mavrelScan.exe cannot be written in the system's "
                            "ANSI code page, and it has no short name that can.\nNothing was scanned and "
                            "the path list was not changed.",
                            "mavrelScan", MessageIcon::error);
}

// Every relative path of the run (the settings, the rules, the path list) resolves against the
// current directory: a run that goes on elsewhere reads and writes another folder's files.
void refuseFolderAsCurrentDirectory(Platform& platform) {
    char reason[400];
    platform.lastErrorText(reason, sizeof reason);
    char message[600];
    std::snprintf(message, sizeof message,
                  "The folder of mavrelScan.exe cannot be made the current directory, nor has it a short path "
                  "that can: %s\nNothing was scanned and the path list was not changed.",
                  reason);
    platform.showMessageBox(message, "mavrelScan", MessageIcon::error);
}

// Makes the program's folder the current directory and names the settings files.
bool openProgramFolder(ScanRun& run) {
    Platform& platform = *run.platform;
    create(run.output, run.heap, 2);
    FolderResult folder = platform.programFolder(run.programFolder);
    if (folder == FolderResult::notInCodePage) {
        refuseFolderName(platform);
        return false;
    }
    if (folder != FolderResult::found) {
        refuseLongFolder(platform);
        return false;
    }
    if (!platform.setCurrentDirectory(run.programFolder)) {
        refuseFolderAsCurrentDirectory(platform);
        return false;
    }
    if (!formatText(run.settingsPath, "%s\\%s", run.programFolder, "mavrelScan.ini") ||
        !formatText(run.appIniPath, "%s\\data\\%s", run.programFolder, "mavrel.ini")) {
        refuseLongFolder(platform);
        return false;
    }
    return true;
}

void createPathSet(ScanRun& run) {
    if (create(run.pathSet, run.heap, uint32_t(run.settings.HashSize))) return;
    char line[160];
    std::snprintf(line, sizeof line, "mavrelScan: HashSize %d cannot be had; %d is used instead.\n",
                  run.settings.HashSize, defaultHashSize);
    run.platform->debugOutput(line);
    run.settings.HashSize = defaultHashSize;
    if (!create(run.pathSet, run.heap, defaultHashSize)) heapExhausted(run.heap);
}

// Takes the rule text (the command line's when not empty, the rule file's otherwise), cuts it
// into rule lines without comments, each with its line number, and builds the plan. Answers false,
// with nothing else done, when the rule file is there but cannot be read.
bool prepareRules(ScanRun& run, const char* commandLineRules) {
    const char* ruleText = commandLineRules;
    run.ruleSource = RuleSource::CommandLine;
    if (!commandLineRules[0]) {
        ReadStatus status = ReadStatus::text;
        ruleText = readWholeFile(*run.platform, run.heap, ruleFilePath, &status);
        run.ruleSource = RuleSource::RuleFile;
        // Read as empty, a file that is there would scan nothing and cut the list to its stock.
        if (status == ReadStatus::unreadable) return false;
    }
    createPathSet(run);
    create(run.ruleLines, run.heap, 2);
    splitRuleText(run.ruleLines, ruleText, &run.ruleLineNumbers, &run.ruleLineEnds);
    removeCommentLines(run.ruleLines, run.ruleLineNumbers);
    buildScanPlan(*run.platform, run.heap, run.ruleLines, run.plan);
    return true;
}

// Everything after the start, while the lock is held.
int scanMergeAndDecide(ScanRun& run, RunFrontEnd& front) {
    Platform& platform = *run.platform;
    if (run.settings.ScanCache == 1)
        run.listingCache = openListingCache(platform, run.heap, run.settings.PathFilePath);
    ScanContext scan{platform, run.heap, run.output};
    scan.cache = run.listingCache;
    // A count in the settings holds over the machine's choice on any machine: a user may want the
    // walk on one thread (a network drive, a slow disk) or another number of helpers.
    scan.readAheadHelpers = run.settings.ReadAheadHelpers == helpersFromMachine
                                ? readAheadHelpersFor(platform.processorCount())
                                : uint32_t(run.settings.ReadAheadHelpers);
    run.scanning = &scan;
    ScanControl control = front.scan(run, scan);
    run.scanning = nullptr;
    if (control == ScanControl::stop) return front.finish(run, RunEnd::cancelled);
    front.scanCompleted(run);
    OldPathList old = mergePriorityStock(platform, run.heap, run.settings.PathFilePath, run.ruleSource,
                                         run.settings.PriorityStockCount, run.output, front.mergeRecord());
    // Rewriting a list that is there but cannot be read would drop every entry it holds.
    if (old == OldPathList::unreadable) return front.finish(run, RunEnd::oldListUnreadable);
    front.outputBegins(run);
    decideOutput(platform, run.pathSet, run.plan.exclusions, run.output, front);
    return front.finish(run, RunEnd::decided);
}

// The start, while the lock is taken and held, and everything after it.
int startAndRun(ScanRun& run, RunFrontEnd& front) {
    Platform& platform = *run.platform;
    if (!openProgramFolder(run)) return front.finish(run, RunEnd::refused);
    // The settings, the rules and the list are read only once the lock is held, so a run that
    // waited reads what the run before it wrote. A run that ends the process early (memory
    // running out) lets the lock go with the process.
    RunLock lock(platform, run.programFolder);
    if (!lock.held()) {
        // Stopping here would stop every unattended run; without the lock it runs as runs did
        // before there was one.
        platform.debugOutput("mavrelScan: the lock of this program folder cannot be had; this run does not wait "
                             "for others.\n");
    }
    if (!loadSettings(platform, run.settingsPath, run.appIniPath, run.settings))
        return front.finish(run, RunEnd::refused);
    if (!platform.pathExists(ruleFilePath)) return front.finish(run, RunEnd::noRuleFile);
    front.settingsRead(run, lock.held());
    const char* commandLineRules = front.commandLineRules(platform);
    if (!commandLineRules) return front.finish(run, RunEnd::noRuleText);
    if (!prepareRules(run, commandLineRules)) return front.finish(run, RunEnd::ruleFileUnreadable);
    return scanMergeAndDecide(run, front);
}

}  // namespace

void initRun(ScanRun& run, Platform& platform) {
    run.platform = &platform;
    run.heap.platform = &platform;
}

int runPipeline(ScanRun& run, RunFrontEnd& front) {
    OutOfMemoryEnd outOfMemory{&run, &front};
    run.heap.exhausted = endOutOfMemory;
    run.heap.context = &outOfMemory;
    int exitCode = startAndRun(run, front);
    // The handler's context goes with this call.
    run.heap.exhausted = nullptr;
    run.heap.context = nullptr;
    return exitCode;
}
