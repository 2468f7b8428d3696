// The settings file "mavrelScan.ini" and the one key the scanner reads from the main
// application's "mavrel.ini".
#include "scanner/core/settings.h"

#include <cstdio>
#include <cstring>

#include "scanner/core/profile_rewrite.h"
#include "scanner/core/scan_run.h"

namespace {

constexpr const char* generalSection = "GENERAL";
constexpr const char* appSection = "MAIN";

constexpr int defaultPriorityStockCounts = 1000;
constexpr const char* defaultPathFilePath = ".\\data\\path";
constexpr int defaultProgressShow = 2;
constexpr int defaultProgressUpdatePer = 8;
constexpr int defaultProgressMax = 1000;
constexpr const char* defaultDelimiterString = ".\\data\\path";
constexpr const char* defaultCommandLine = ".\\mavrel.exe";
constexpr int defaultDialogPosX = 400;
constexpr int defaultDialogPosY = 200;
constexpr int defaultDialogWidth = 346;
constexpr int defaultDialogHeight = 92;
// What a text read answers for a key that is not there; no value of a number key looks like it.
constexpr const char* absentMark = "\x01-";

int readInt(ScanRun& run, const char* key, int defaultValue) {
    return run.platform->profileInt(run.settingsPath, generalSection, key, defaultValue);
}

// Reads one byte more than a text may hold, so that a longer value is seen and refused rather
// than silently cut into a different path or command.
int readText(ScanRun& run, const char* key, const char* defaultValue, char* value) {
    char longer[textBufferSize + 1];
    uint32_t length = run.platform->profileText(run.settingsPath, generalSection, key, defaultValue,
                                                longer, sizeof longer);
    if (length > maxTextLength) {
        char message[2 * textBufferSize];
        std::snprintf(message, sizeof message,
                      "The value of %s in %s is longer than %u characters.\n"
                      "Nothing was scanned and the path list was not changed.",
                      key, run.settingsPath, unsigned(maxTextLength));
        run.platform->showMessageBox(message, "mavrelScan", MessageIcon::error);
        return 0;
    }
    for (uint32_t i = 0; i <= length; ++i) value[i] = longer[i];
    value[length] = '\0';
    return 1;
}

// Values below 1 are outside what the run can use; they are replaced, and the replacement is
// said on the debug output, where the token trace goes too.
int atLeastOne(ScanRun& run, const char* key, int value, int defaultValue) {
    if (value >= 1) return value;
    char line[160];
    std::snprintf(line, sizeof line, "mavrelScan: %s %d is below 1; %d is used instead.\n", key, value,
                  defaultValue);
    run.platform->debugOutput(line);
    return defaultValue;
}

// The keys go into a copy of the settings file that replaces it whole (profile_rewrite.h).
void writeInt(ProfileRewrite& save, const char* key, int value) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    rewriteProfileKey(save, generalSection, key, text);
}

void writeText(ProfileRewrite& save, const char* key, const char* value) {
    rewriteProfileKey(save, generalSection, key, value);
}

}  // namespace

int loadSettings(ScanRun& run) {
    Platform& platform = *run.platform;
    ScanSettings& s = run.settings;
    int stockCounts = platform.profileInt(run.appIniPath, appSection, "PriorityStockCounts",
                                          defaultPriorityStockCounts);
    if (!readText(run, "PathFilePath", defaultPathFilePath, s.PathFilePath)) return 0;
    s.PriorityStockCount = uint32_t(readInt(run, "PriorityStockCount", stockCounts));
    s.HashSize = atLeastOne(run, "HashSize", readInt(run, "HashSize", defaultHashSize), defaultHashSize);
    s.ProgressShow = readInt(run, "ProgressShow", defaultProgressShow);
    s.ProgressUpdatePer = atLeastOne(run, "ProgressUpdatePer",
                                     readInt(run, "ProgressUpdatePer", defaultProgressUpdatePer),
                                     defaultProgressUpdatePer);
    if (s.ProgressShow == 2) {
        s.ProgressDialogPosX = readInt(run, "ProgressDialogPosX", defaultDialogPosX);
        s.ProgressDialogPosY = readInt(run, "ProgressDialogPosY", defaultDialogPosY);
        s.ProgressDialogWidth = readInt(run, "ProgressDialogWidth", defaultDialogWidth);
        s.ProgressDialogHeight = readInt(run, "ProgressDialogHeight", defaultDialogHeight);
    }
    s.ProgressMax = readInt(run, "ProgressMax", defaultProgressMax);
    if (!readText(run, "DelimiterString", defaultDelimiterString, s.DelimiterString)) return 0;
    if (!readText(run, "mavrelCommandLine", defaultCommandLine, s.mavrelCommandLine)) return 0;
    // Absent, the key stays absent: a settings file without it keeps exactly the keys it had.
    char present[8];
    platform.profileText(run.settingsPath, generalSection, "ScanCache", absentMark, present, sizeof present);
    s.ScanCacheKeyPresent = std::strcmp(present, absentMark) != 0;
    s.ScanCache = s.ScanCacheKeyPresent ? readInt(run, "ScanCache", 0) : 0;
    return 1;
}

void saveSettings(ScanRun& run, ProgressMaxLearnt progressMax) {
    const ScanSettings& s = run.settings;
    ProfileRewrite save;
    beginProfileRewrite(save, *run.platform, run.heap, run.settingsPath);
    writeInt(save, "PriorityStockCount", int(s.PriorityStockCount));
    writeText(save, "PathFilePath", s.PathFilePath);
    writeInt(save, "HashSize", s.HashSize);
    writeInt(save, "ProgressShow", s.ProgressShow);
    writeInt(save, "ProgressUpdatePer", s.ProgressUpdatePer);
    if (progressMax == ProgressMaxLearnt::yes) writeInt(save, "ProgressMax", s.ProgressMax);
    writeText(save, "DelimiterString", s.DelimiterString);
    writeText(save, "mavrelCommandLine", s.mavrelCommandLine);
    if (s.ProgressShow == 2) {
        writeInt(save, "ProgressDialogPosX", s.ProgressDialogPosX);
        writeInt(save, "ProgressDialogPosY", s.ProgressDialogPosY);
        writeInt(save, "ProgressDialogWidth", s.ProgressDialogWidth);
        writeInt(save, "ProgressDialogHeight", s.ProgressDialogHeight);
    }
    if (s.ScanCacheKeyPresent) writeInt(save, "ScanCache", s.ScanCache);
    RewriteTrouble trouble = finishProfileRewrite(save);
    if (trouble == RewriteTrouble::none) return;
    // The old file is whole and holds what this run read, so the next run reads the same; only
    // what this run learnt (ProgressMax, the dialog's place) is not kept.
    char line[2 * textBufferSize];
    std::snprintf(line, sizeof line, "mavrelScan: the settings were not saved: %s; %s stays as it was.\n",
                  rewriteTroubleText(trouble), run.settingsPath);
    run.platform->debugOutput(line);
}
