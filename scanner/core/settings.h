// The scanner's settings: section "GENERAL" of "mavrelScan.ini" beside the program, and the one
// key the scanner reads from the main application's "data\mavrel.ini".
#pragma once

#include <cstdint>

#include "scanner/core/platform.h"

// ReadAheadHelpers when the settings file gives no count of helpers: the scan takes as many as
// the machine allows.
constexpr int helpersFromMachine = -1;

// One value per key of section "GENERAL" of "mavrelScan.ini"; the fields carry the key names.
// Which key is read when, its default and when it is written back: settings.cpp, one table.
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
    // 1 keeps a cache of folder listings beside the path list. The key is written back only
    // when the settings file has it.
    int ScanCache = 0;
    bool ScanCacheKeyPresent = false;
    // The helper threads that read folders ahead of a tree walk: 0 walks on one thread, at most
    // mostReadAheadHelpers. helpersFromMachine when the file gives no count (the key absent, or a
    // value that is no number of 0 or more); the key is written back only when it gave one.
    int ReadAheadHelpers = helpersFromMachine;
};

// The ProgressShow that runs the scan inside the progress dialog; the dialog's geometry keys are
// read and written only then. 0 shows nothing, any other value the main application's title.
constexpr int progressInDialog = 2;
inline bool showsDialog(const ScanSettings& settings) { return settings.ProgressShow == progressInDialog; }

// The bucket count that replaces a HashSize below 1 or one whose buckets cannot be had.
constexpr int defaultHashSize = 9973;

// Reads settingsPath (section "GENERAL") and appIniPath (PriorityStockCounts of "MAIN") into
// settings. Answers 0, after telling the user, when a text value is longer than maxTextLength:
// such a value is never cut into a different one.
int loadSettings(Platform& platform, const char* settingsPath, const char* appIniPath, ScanSettings& settings);

// Whether a run writes ProgressMax back: only a scan completed in the dialog has learnt it.
enum class ProgressMaxLearnt { no, yes };

// Writes settings back to settingsPath, ProgressMax only when it was learnt.
void saveSettings(Platform& platform, const char* settingsPath, const ScanSettings& settings,
                  ProgressMaxLearnt progressMax);
