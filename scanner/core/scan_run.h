// The run context of one scanner process, its settings record, and the run sequence that
// carries a run from the start of the process to its exit code.
#pragma once

#include <cstdint>

#include "scanner/core/heap.h"
#include "scanner/core/path_set.h"
#include "scanner/core/platform.h"
#include "scanner/core/string_list.h"

class ProgressSink;
struct ScanRun;

enum class RuleSource { RuleFile, CommandLine };

// One value per key of section "GENERAL" of "mavrelScan.ini"; the fields carry the key names.
struct ScanSettings {
    char PathFilePath[textBufferSize] = {};
    uint32_t PriorityStockCount = 0;
    int HashSize = 0;
    int ProgressShow = 0;
    int ProgressUpdatePer = 0;
    int ProgressMax = 0;
    char DelimiterString[textBufferSize] = {};
    char mavrelCommandLine[textBufferSize] = {};
    // Read and written only when ProgressShow is 2; 0 otherwise.
    int ProgressDialogPosX = 0;
    int ProgressDialogPosY = 0;
    int ProgressDialogWidth = 0;
    int ProgressDialogHeight = 0;
};

// Exit codes of the scanner process.
enum ExitCode : int {
    exitNormal = 0,               // a complete run, a missing "ScanRule.ini", or CANCEL
    exitNoArguments = 1,          // the argument text could not be obtained
    exitPathListNotWritten = 2,   // the run completed, but the path list could not be replaced
    exitOutOfMemory = 3,          // the heap ran out; the path list was left as it was
    exitTextTooLong = 4,          // the program folder or a text setting is too long to use
    exitAppNotRestarted = 5,      // the path list was replaced, but mavrel could not be started again
};

// The progress displays, supplied by the program entry so that the core does not depend on the
// user interface. runScanInDialog runs the scan inside the progress dialog and answers 0 when the
// dialog could not be shown; titleProgress gives the sink for the main application's title bar.
struct ProgressDisplays {
    int (*runScanInDialog)(ScanRun& run) = nullptr;
    ProgressSink* (*titleProgress)(ScanRun& run) = nullptr;
};

struct ScanRun {
    Platform* platform = nullptr;
    Heap heap;
    ScanSettings settings;
    char programFolder[textBufferSize] = {};
    char settingsPath[textBufferSize] = {};
    char appIniPath[textBufferSize] = {};
    RuleSource ruleSource = RuleSource::RuleFile;
    StringList ruleLines;
    PathSet pathSet;
    StringList output;
    StringList exclusions;
    bool appWasRunning = false;
    int32_t tickCount = 0;
    bool scanCompleted = false;
    WindowToken dialogWindow = 0;

    // The sink the scanners report to while a scan runs; none when progress is off.
    ProgressSink* progress = nullptr;
    ProgressDisplays displays;
    // A new path list being written; removed when the run has to end before it is in place. The
    // file stays open while it is written, and an open file cannot be removed: it is closed first.
    char temporaryPath[textBufferSize] = {};
    FileToken temporaryFile = nullptr;
    // The old path list is there but could not be read: replacing it would lose its entries.
    bool oldPathListUnreadable = false;
    // The path list could not be replaced; the run still completes, with exitPathListNotWritten.
    bool pathListNotWritten = false;
};

// Prepares a run over platform: the heap, and the handler that ends the process cleanly when
// the heap runs out.
void initRun(ScanRun& run, Platform& platform);

// The whole run, steps 1 to 15; answers the process exit code.
int runScanner(ScanRun& run);

// Reads settingsPath and appIniPath into run.settings. Answers 0, after telling the user, when a
// text value is longer than maxTextLength: such a value is never cut into a different one.
int loadSettings(ScanRun& run);
void saveSettings(ScanRun& run);

// How readWholeFile ended: with text, with no text because the file is missing or empty, or
// with no text because the file is there but could not be read.
enum class ReadStatus { text, missingOrEmpty, unreadable };

// The whole content of a file as one zero-terminated text on the run's heap, or nullptr. The
// bytes are not converted; a zero byte in the file ends the text early.
char* readWholeFile(ScanRun& run, const char* path, ReadStatus* status = nullptr);

// Opens a file to read all of it and tells its size. No token when there is nothing to read;
// status then says whether the file is missing or empty, or there but unreadable.
FileToken openWithContent(ScanRun& run, const char* path, uint64_t& size, ReadStatus& status);

// A box with the system's text for the last error code.
void showSystemError(ScanRun& run);

// Drops the comment lines (empty, or starting with ";") and keeps the others in order.
void removeCommentLines(StringList& lines);

// Formats into a buffer of textBufferSize bytes. Answers 0, and leaves the buffer empty, when
// the result would be longer than maxTextLength: a path is never cut into a different one.
int formatText(char* out, const char* format, ...) __attribute__((format(printf, 2, 3)));
