// The run sequence of the scanner: from the start of the process to its exit code.
#include "scanner/core/scan_run.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "scanner/core/hand_off.h"
#include "scanner/core/path_list.h"
#include "scanner/core/scan_plan.h"
#include "scanner/core/scanners.h"

namespace {

constexpr const char* ruleFilePath = ".\\ScanRule.ini";
constexpr int fallbackHashSize = 9973;

// "ScanRule.ini が見つかりませんでした" in code page 932, spelt as bytes so that the encoding
// of this source file cannot change it.
constexpr const char* missingRuleFileMessage =
    "ScanRule.ini \x82\xAA\x8C\xA9\x82\xC2\x82\xA9\x82\xE8\x82\xDC\x82\xB9\x82\xF1\x82\xC5\x82\xB5\x82\xBD";

// The heap ran out. Nothing half-done may stay behind: the new path list is dropped before it
// replaces the old one, and a main application that the hand-off closed is started again.
void endRunOutOfMemory(void* context) {
    ScanRun& run = *static_cast<ScanRun*>(context);
    Platform& platform = *run.platform;
    if (run.temporaryFile) platform.closeFile(run.temporaryFile);
    run.temporaryFile = nullptr;
    if (run.temporaryPath[0]) platform.deleteFile(run.temporaryPath);
    restartApp(run);
    platform.showMessageBox("mavrelScan ran out of memory and stopped.\nThe path list was not changed.",
                            "mavrelScan", MessageIcon::error);
    platform.endProcess(exitOutOfMemory);
}

int refuseLongFolder(ScanRun& run) {
    run.platform->showMessageBox("The folder of mavrelScan.exe is too long for its files (at most 519 "
                                 "characters).\nNothing was scanned and the path list was not changed.",
                                 "mavrelScan", MessageIcon::error);
    return exitTextTooLong;
}

// A folder spelt with best-fit letters would be another folder, or none: every relative path of
// the run would resolve somewhere else.
int refuseFolderName(ScanRun& run) {
    run.platform->showMessageBox("The name of the folder of mavrelScan.exe cannot be written in the system's "
                                 "ANSI code page, and it has no short name that can.\nNothing was scanned and "
                                 "the path list was not changed.",
                                 "mavrelScan", MessageIcon::error);
    return exitTextTooLong;
}

void createPathSet(ScanRun& run) {
    if (create(run.pathSet, run.heap, uint32_t(run.settings.HashSize))) return;
    char line[160];
    std::snprintf(line, sizeof line, "mavrelScan: HashSize %d cannot be had; %d is used instead.\n",
                  run.settings.HashSize, fallbackHashSize);
    run.platform->debugOutput(line);
    run.settings.HashSize = fallbackHashSize;
    if (!create(run.pathSet, run.heap, fallbackHashSize)) allocateZeroed(run.heap, SIZE_MAX);
}

void runScanStage(ScanRun& run) {
    int show = run.settings.ProgressShow;
    if (show == 2) {
        // A dialog that cannot be shown must not cost the user the scan: without it the path list
        // would be rewritten from the kept old entries alone.
        if (run.displays.runScanInDialog && run.displays.runScanInDialog(run)) return;
        run.progress = nullptr;
        runScan(run);
        return;
    }
    run.progress = (show != 0 && run.displays.titleProgress) ? run.displays.titleProgress(run) : nullptr;
    runScan(run);
    run.progress = nullptr;
}

}  // namespace

int formatText(char* out, const char* format, ...) {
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

void initRun(ScanRun& run, Platform& platform) {
    run.platform = &platform;
    run.heap.platform = &platform;
    run.heap.exhausted = endRunOutOfMemory;
    run.heap.context = &run;
}

FileToken openWithContent(ScanRun& run, const char* path, uint64_t& size, ReadStatus& status) {
    Platform& platform = *run.platform;
    status = ReadStatus::missingOrEmpty;
    size = 0;
    FileToken file = platform.openForReading(path);
    if (!file) {
        if (platform.pathExists(path)) status = ReadStatus::unreadable;
        return nullptr;
    }
    if (!platform.fileSize(file, size)) {
        status = ReadStatus::unreadable;
    } else if (size > 0) {
        // A file as large as the address space cannot be held: that is the heap running out.
        if (size >= SIZE_MAX || size >= UINT32_MAX) allocateZeroed(run.heap, SIZE_MAX);
        return file;
    }
    platform.closeFile(file);
    return nullptr;
}

char* readWholeFile(ScanRun& run, const char* path, ReadStatus* status) {
    ReadStatus ignored;
    ReadStatus& result = status ? *status : ignored;
    uint64_t size = 0;
    FileToken file = openWithContent(run, path, size, result);
    if (!file) return nullptr;
    Platform& platform = *run.platform;
    char* text = static_cast<char*>(allocateZeroed(run.heap, size_t(size) + 1));
    uint64_t done = 0;
    while (done < size) {
        uint32_t got = platform.readBytes(file, text + done, uint32_t(size - done));
        if (got == 0) break;
        done += got;
    }
    platform.closeFile(file);
    if (done < size) {
        release(run.heap, text);
        result = ReadStatus::unreadable;
        return nullptr;
    }
    result = ReadStatus::text;
    return text;
}

void showSystemError(ScanRun& run) {
    char text[1024];
    run.platform->lastErrorText(text, sizeof text);
    run.platform->showMessageBox(text, "Error", MessageIcon::information);
}

void removeCommentLines(StringList& lines) {
    // One compaction pass instead of a removal per comment, which would move every later line
    // each time; the lines that stay keep their order either way.
    uint32_t kept = 0;
    for (uint32_t i = 0; i < lines.count; ++i) {
        char* line = lines.items[i];
        if (line[0] == '\0' || line[0] == ';') continue;
        lines.items[kept++] = line;
    }
    for (uint32_t i = kept; i < lines.count; ++i) lines.items[i] = nullptr;
    lines.count = kept;
}

int runScanner(ScanRun& run) {
    Platform& platform = *run.platform;

    create(run.output, run.heap, 2);
    create(run.exclusions, run.heap, 2);

    FolderResult folder = platform.programFolder(run.programFolder);
    if (folder == FolderResult::notInCodePage) return refuseFolderName(run);
    if (folder != FolderResult::found) return refuseLongFolder(run);
    platform.setCurrentDirectory(run.programFolder);
    if (!formatText(run.settingsPath, "%s\\%s", run.programFolder, "mavrelScan.ini") ||
        !formatText(run.appIniPath, "%s\\data\\%s", run.programFolder, "mavrel.ini"))
        return refuseLongFolder(run);

    if (!loadSettings(run)) return exitTextTooLong;

    if (!platform.pathExists(ruleFilePath)) {
        platform.showMessageBox(missingRuleFileMessage, nullptr, MessageIcon::none);
        return exitNormal;
    }

    const char* arguments = platform.commandLineArguments();
    if (!arguments) {
        showSystemError(run);
        return exitNoArguments;
    }

    char* ruleText = nullptr;
    if (arguments[0]) {
        size_t length = std::strlen(arguments);
        ruleText = static_cast<char*>(allocateZeroed(run.heap, length + 1));
        std::memcpy(ruleText, arguments, length);
        run.ruleSource = RuleSource::CommandLine;
    } else {
        ruleText = readWholeFile(run, ruleFilePath);
        run.ruleSource = RuleSource::RuleFile;
    }

    createPathSet(run);

    create(run.ruleLines, run.heap, 2);
    splitText(run.ruleLines, ruleText, "\r\n");
    removeCommentLines(run.ruleLines);

    runScanStage(run);
    handOffApp(run);
    mergePriorityStock(run);
    collectExclusions(run);
    writePathList(run);
    restartApp(run);
    saveSettings(run);
    return run.pathListNotWritten ? exitPathListNotWritten : exitNormal;
}
