// The scanner's settings: section "GENERAL" of "mavrelScan.ini" beside the program, and the one
// key the scanner reads from the main application's "data\mavrel.ini".
#pragma once

#include <cstdint>

#include "scanner/core/platform.h"

struct ScanRun;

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

// The bucket count that replaces a HashSize below 1 or one whose buckets cannot be had.
constexpr int defaultHashSize = 9973;

// Reads run.settingsPath and run.appIniPath into run.settings. Answers 0, after telling the
// user, when a text value is longer than maxTextLength: such a value is never cut into a
// different one.
int loadSettings(ScanRun& run);

// Whether a run writes ProgressMax back: only a scan completed in the dialog has learnt it.
enum class ProgressMaxLearnt { no, yes };

// Writes run.settings back to run.settingsPath, ProgressMax only when it was learnt.
void saveSettings(ScanRun& run, ProgressMaxLearnt progressMax);
