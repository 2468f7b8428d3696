// The run sequence of the scanner: from the start of the process to its exit code.
#include "scanner/core/scan_run.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "scanner/core/file_text.h"
#include "scanner/core/hand_off.h"
#include "scanner/core/listing_cache.h"
#include "scanner/core/read_ahead.h"
#include "scanner/core/run_lock.h"
#include "scanner/core/scanners.h"

namespace {

constexpr const char* ruleFilePath = ".\\ScanRule.ini";

// The heap ran out. Nothing half-done may stay behind: the new path list is dropped before it
// replaces the old one, and a main application that the hand-off closed is started again.
void endRunOutOfMemory(void* context) {
    ScanRun& run = *static_cast<ScanRun*>(context);
    Platform& platform = *run.platform;
    stopReadAhead(run);
    NewPathListFile& newFile = run.newPathList;
    if (newFile.file) platform.closeFile(newFile.file);
    newFile.file = nullptr;
    if (newFile.path[0]) platform.deleteFile(newFile.path);
    dropListingCache(run);
    restartApp(run);
    platform.showMessageBox("mavrelScan ran out of memory and stopped.\nThe path list was not changed.",
                            "mavrelScan", MessageIcon::error);
    platform.endProcess(exitOutOfMemory);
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

// A box with the system's text for the last error code.
void showSystemError(ScanRun& run) {
    char text[1024];
    run.platform->lastErrorText(text, sizeof text);
    run.platform->showMessageBox(text, "Error", MessageIcon::information);
}

void refuseLongFolder(ScanRun& run) {
    char message[200];
    std::snprintf(message, sizeof message,
                  "The folder of mavrelScan.exe is too long for its files (at most %u characters).\n"
                  "Nothing was scanned and the path list was not changed.",
                  unsigned(maxTextLength));
    run.platform->showMessageBox(message, "mavrelScan", MessageIcon::error);
}

// A folder spelt with best-fit letters would be another folder, or none: every relative path of
// the run would resolve somewhere else.
void refuseFolderName(ScanRun& run) {
    run.platform->showMessageBox("The name of the folder of mavrelScan.exe cannot be written in the system's "
                                 "ANSI code page, and it has no short name that can.\nNothing was scanned and "
                                 "the path list was not changed.",
                                 "mavrelScan", MessageIcon::error);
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

void keepDialogRect(ScanSettings& settings, const DialogRect& rect) {
    settings.ProgressDialogPosX = rect.x;
    settings.ProgressDialogPosY = rect.y;
    settings.ProgressDialogWidth = rect.width;
    settings.ProgressDialogHeight = rect.height;
}

// The scan with the progress display the settings choose. Answers whether the scan learnt
// ProgressMax: only a scan completed in the dialog does, and its count is then the new value.
ProgressMaxLearnt scanWithProgress(ScanRun& run) {
    int show = run.settings.ProgressShow;
    if (show == 2) {
        DialogReport report;
        if (run.displays.scanInProgressDialog) report = run.displays.scanInProgressDialog(run);
        if (report.outcome == DialogOutcome::completed) {
            keepDialogRect(run.settings, report.rect);
            run.settings.ProgressMax = report.matchCount;
            return ProgressMaxLearnt::yes;
        }
        // A dialog that cannot be shown must not cost the user the scan: without it the path list
        // would be rewritten from the kept old entries alone.
        run.progress = nullptr;
        runScanPlan(run);
        return ProgressMaxLearnt::no;
    }
    run.progress = (show != 0 && run.displays.titleProgress) ? run.displays.titleProgress(run) : nullptr;
    runScanPlan(run);
    run.progress = nullptr;
    return ProgressMaxLearnt::no;
}

}  // namespace

void initRun(ScanRun& run, Platform& platform) {
    run.platform = &platform;
    run.heap.platform = &platform;
    run.heap.exhausted = endRunOutOfMemory;
    run.heap.context = &run;
    run.readAheadHelpers = readAheadHelpersFor(platform.processorCount());
}

RunStart openProgramFolder(ScanRun& run) {
    Platform& platform = *run.platform;
    create(run.output, run.heap, 2);
    FolderResult folder = platform.programFolder(run.programFolder);
    if (folder == FolderResult::notInCodePage) {
        refuseFolderName(run);
        return RunStart::refused;
    }
    if (folder != FolderResult::found) {
        refuseLongFolder(run);
        return RunStart::refused;
    }
    platform.setCurrentDirectory(run.programFolder);
    if (!formatText(run.settingsPath, "%s\\%s", run.programFolder, "mavrelScan.ini") ||
        !formatText(run.appIniPath, "%s\\data\\%s", run.programFolder, "mavrel.ini")) {
        refuseLongFolder(run);
        return RunStart::refused;
    }
    return RunStart::ready;
}

RunStart loadRunSettings(ScanRun& run) {
    if (!loadSettings(run)) return RunStart::refused;
    if (!run.platform->pathExists(ruleFilePath)) return RunStart::noRuleFile;
    return RunStart::ready;
}

void prepareRules(ScanRun& run, const char* arguments, uint32_t** ruleLineNumbers) {
    Platform& platform = *run.platform;
    char* ruleText = nullptr;
    if (arguments[0]) {
        size_t length = std::strlen(arguments);
        ruleText = static_cast<char*>(allocateZeroed(run.heap, length + 1));
        std::memcpy(ruleText, arguments, length);
        run.ruleSource = RuleSource::CommandLine;
    } else {
        ruleText = readWholeFile(platform, run.heap, ruleFilePath);
        run.ruleSource = RuleSource::RuleFile;
    }

    createPathSet(run);

    uint32_t* pieceLines = ruleLineNumbers ? pieceLineNumbers(run.heap, ruleText, "\r\n") : nullptr;
    create(run.ruleLines, run.heap, 2);
    splitText(run.ruleLines, ruleText, "\r\n");
    if (ruleLineNumbers) {
        // The numbers of the lines that stay, in the order removeCommentLines keeps them.
        uint32_t kept = 0;
        for (uint32_t i = 0; i < run.ruleLines.count; ++i) {
            if (!classifyRuleLine(run.ruleLines.items[i]).has(RuleKind::comment)) pieceLines[kept++] = pieceLines[i];
        }
        *ruleLineNumbers = pieceLines;
    }
    removeCommentLines(run.ruleLines);
    buildScanPlan(run, run.plan);
}

int runToExitCode(ScanRun& run) {
    Platform& platform = *run.platform;

    if (openProgramFolder(run) != RunStart::ready) return exitUnusableText;

    // The settings, the rules and the list are read only once the lock is held, so a run that
    // waited reads what the run before it wrote. A run that ends the process early (CANCEL, memory
    // running out) lets the lock go with the process.
    RunLock lock(platform, run.programFolder);
    if (!lock.held()) {
        // Stopping here would stop every unattended run; without the lock it runs as runs did
        // before there was one.
        platform.debugOutput("mavrelScan: the lock of this program folder cannot be had; this run does not wait "
                             "for others.\n");
    }

    RunStart settings = loadRunSettings(run);
    if (settings == RunStart::refused) return exitUnusableText;
    if (settings == RunStart::noRuleFile) {
        platform.showMessageBox(missingRuleFileMessage, nullptr, MessageIcon::none);
        return exitNormal;
    }

    const char* arguments = platform.commandLineArguments();
    if (!arguments) {
        showSystemError(run);
        return exitNoArguments;
    }
    prepareRules(run, arguments);

    openListingCache(run);
    ProgressMaxLearnt progressMax = scanWithProgress(run);
    writeListingCache(run);
    handOffApp(run);
    OldPathList old = mergePriorityStock(platform, run.heap, run.settings.PathFilePath, run.ruleSource,
                                         run.settings.PriorityStockCount, run.output);
    // Rewriting a list that is there but cannot be read would drop every entry it holds.
    PathListWrite written = PathListWrite::notWritten;
    if (old != OldPathList::unreadable)
        written = writePathList(platform, run.heap, run.settings.PathFilePath, run.output, run.pathSet,
                                run.plan.exclusions, run.newPathList);
    // The new listing cache replaces the old one only after a complete run.
    if (written == PathListWrite::written) {
        commitListingCache(run);
    } else {
        dropListingCache(run);
    }
    AppRestart restart = restartApp(run);
    saveSettings(run, progressMax);
    // A list that was not replaced is the graver news; the debug output still tells the other.
    if (written != PathListWrite::written) return exitPathListNotWritten;
    return restart == AppRestart::failed ? exitAppNotRestarted : exitNormal;
}

void endCancelledRun(ScanRun& run, const DialogReport& report) {
    // The helpers stop before anything else: the process ends below.
    stopReadAhead(run);
    run.progress = nullptr;
    keepDialogRect(run.settings, report.rect);
    saveSettings(run, ProgressMaxLearnt::no);
    // The old listing cache stays; the new one was never written.
    dropListingCache(run);
    run.platform->endProcess(exitNormal);
    // A platform whose end returns leaves no run to go back to.
    std::abort();
}
