// The settings file "mavrelScan.ini" and the one key the scanner reads from the main
// application's "mavrel.ini".
#include "scanner/core/settings.h"

#include <cstdio>
#include <cstring>

#include "scanner/core/profile_rewrite.h"
#include "scanner/core/read_ahead.h"

namespace {

constexpr const char* generalSection = "GENERAL";
constexpr const char* appSection = "MAIN";
constexpr int defaultPriorityStockCounts = 1000;
// What a text read answers for a key that is not there; no value of a number key looks like it.
constexpr const char* absentMark = "\x01-";

// When a key is written back by saveSettings.
enum class Written {
    always,
    whenLearnt,   // ProgressMax: only after a scan completed in the dialog
    withDialog,   // the dialog's geometry: only when ProgressShow is 2 (and read only then)
    whenPresent,  // ScanCache: only when the settings file had the key
    whenCounted,  // ReadAheadHelpers: only when the settings file gave a count
};

// One key of section "GENERAL": its field (a number, a count or a text), its default, whether a
// value below 1 is replaced by the default, and when it is written. Keys are read and written in
// the table's order, which is the order a new settings file lists them in.
struct SettingKey {
    const char* key;
    int ScanSettings::*number;
    uint32_t ScanSettings::*count;
    char (ScanSettings::*text)[textBufferSize];
    int defaultNumber;
    const char* defaultText;
    bool atLeastOne;
    Written written;
};

// PriorityStockCount's default is the main application's PriorityStockCounts, read first.
constexpr SettingKey settingKeys[] = {
    {"PriorityStockCount", nullptr, &ScanSettings::PriorityStockCount, nullptr, 0, nullptr, false, Written::always},
    {"PathFilePath", nullptr, nullptr, &ScanSettings::PathFilePath, 0, ".\\data\\path", false, Written::always},
    {"HashSize", &ScanSettings::HashSize, nullptr, nullptr, defaultHashSize, nullptr, true, Written::always},
    {"ProgressShow", &ScanSettings::ProgressShow, nullptr, nullptr, progressInDialog, nullptr, false, Written::always},
    {"ProgressUpdatePer", &ScanSettings::ProgressUpdatePer, nullptr, nullptr, 8, nullptr, true, Written::always},
    {"ProgressMax", &ScanSettings::ProgressMax, nullptr, nullptr, 1000, nullptr, false, Written::whenLearnt},
    {"DelimiterString", nullptr, nullptr, &ScanSettings::DelimiterString, 0, ".\\data\\path", false, Written::always},
    {"mavrelCommandLine", nullptr, nullptr, &ScanSettings::mavrelCommandLine, 0, ".\\mavrel.exe", false,
     Written::always},
    {"ProgressDialogPosX", &ScanSettings::ProgressDialogPosX, nullptr, nullptr, 400, nullptr, false, Written::withDialog},
    {"ProgressDialogPosY", &ScanSettings::ProgressDialogPosY, nullptr, nullptr, 200, nullptr, false, Written::withDialog},
    {"ProgressDialogWidth", &ScanSettings::ProgressDialogWidth, nullptr, nullptr, 346, nullptr, false,
     Written::withDialog},
    {"ProgressDialogHeight", &ScanSettings::ProgressDialogHeight, nullptr, nullptr, 92, nullptr, false,
     Written::withDialog},
    {"ScanCache", &ScanSettings::ScanCache, nullptr, nullptr, 0, nullptr, false, Written::whenPresent},
    {"ReadAheadHelpers", &ScanSettings::ReadAheadHelpers, nullptr, nullptr, helpersFromMachine, nullptr, false,
     Written::whenCounted},
};

// Reads one byte more than a text may hold, so that a longer value is seen and refused rather
// than silently cut into a different path or command.
int readText(Platform& platform, const char* settingsPath, const SettingKey& key, char* value) {
    char longer[textBufferSize + 1];
    uint32_t length = platform.profileText(settingsPath, generalSection, key.key, key.defaultText, longer, sizeof longer);
    if (length > maxTextLength) {
        char message[2 * textBufferSize];
        std::snprintf(message, sizeof message,
                      "The value of %s in %s is longer than %u characters.\n"
                      "Nothing was scanned and the path list was not changed.",
                      key.key, settingsPath, unsigned(maxTextLength));
        platform.showMessageBox(message, "mavrelScan", MessageIcon::error);
        return 0;
    }
    std::memcpy(value, longer, length);
    value[length] = '\0';
    return 1;
}

// Values below 1 are outside what the run can use; they are replaced, and the replacement is
// said on the debug output, where the token trace goes too.
int atLeastOne(Platform& platform, const char* key, int value, int defaultValue) {
    if (value >= 1) return value;
    char line[160];
    std::snprintf(line, sizeof line, "mavrelScan: %s %d is below 1; %d is used instead.\n", key, value,
                  defaultValue);
    platform.debugOutput(line);
    return defaultValue;
}

// Absent, ScanCache stays absent: a settings file without it keeps exactly the keys it had.
bool keyPresent(Platform& platform, const char* settingsPath, const char* key) {
    char present[8];
    platform.profileText(settingsPath, generalSection, key, absentMark, present, sizeof present);
    return std::strcmp(present, absentMark) != 0;
}

// The count of helper threads the settings file gives: a number read as every number key is, a
// count above mostReadAheadHelpers as that many. Absent, or anything but a number of 0 or more,
// and the machine decides, said on the debug output; such a value is left in the file as written.
int readHelperCount(Platform& platform, const char* settingsPath, const char* key) {
    char text[textBufferSize];
    platform.profileText(settingsPath, generalSection, key, absentMark, text, sizeof text);
    if (std::strcmp(text, absentMark) == 0) return helpersFromMachine;
    const char* digits = text;
    while (*digits == ' ' || *digits == '\t') ++digits;
    if (*digits == '+' || *digits == '-') ++digits;
    char line[2 * textBufferSize];
    if (*digits < '0' || *digits > '9') {
        std::snprintf(line, sizeof line, "mavrelScan: %s \"%s\" is no number; the helpers are chosen from the machine.\n",
                      key, text);
        platform.debugOutput(line);
        return helpersFromMachine;
    }
    int count = platform.profileInt(settingsPath, generalSection, key, helpersFromMachine);
    if (count < 0) {
        std::snprintf(line, sizeof line, "mavrelScan: %s %d is below 0; the helpers are chosen from the machine.\n",
                      key, count);
        platform.debugOutput(line);
        return helpersFromMachine;
    }
    if (count > int(mostReadAheadHelpers)) {
        std::snprintf(line, sizeof line, "mavrelScan: %s %d is above %u; %u is used instead.\n", key, count,
                      unsigned(mostReadAheadHelpers), unsigned(mostReadAheadHelpers));
        platform.debugOutput(line);
        return int(mostReadAheadHelpers);
    }
    return count;
}

bool isWritten(const SettingKey& key, const ScanSettings& settings, ProgressMaxLearnt progressMax) {
    switch (key.written) {
        case Written::always: return true;
        case Written::whenLearnt: return progressMax == ProgressMaxLearnt::yes;
        case Written::withDialog: return showsDialog(settings);
        case Written::whenPresent: return settings.ScanCacheKeyPresent;
        case Written::whenCounted: return settings.ReadAheadHelpers != helpersFromMachine;
    }
    return false;
}

}  // namespace

int loadSettings(Platform& platform, const char* settingsPath, const char* appIniPath, ScanSettings& settings) {
    int stockCounts = platform.profileInt(appIniPath, appSection, "PriorityStockCounts", defaultPriorityStockCounts);
    for (const SettingKey& key : settingKeys) {
        if (key.text) {
            if (!readText(platform, settingsPath, key, settings.*key.text)) return 0;
        } else if (key.count) {
            settings.*key.count = uint32_t(platform.profileInt(settingsPath, generalSection, key.key, stockCounts));
        } else if (key.written == Written::withDialog && !showsDialog(settings)) {
            // The geometry stays 0 for the whole run.
        } else if (key.written == Written::whenCounted) {
            settings.*key.number = readHelperCount(platform, settingsPath, key.key);
        } else if (key.written == Written::whenPresent) {
            settings.ScanCacheKeyPresent = keyPresent(platform, settingsPath, key.key);
            if (settings.ScanCacheKeyPresent)
                settings.*key.number = platform.profileInt(settingsPath, generalSection, key.key, key.defaultNumber);
        } else {
            int value = platform.profileInt(settingsPath, generalSection, key.key, key.defaultNumber);
            settings.*key.number = key.atLeastOne ? atLeastOne(platform, key.key, value, key.defaultNumber) : value;
        }
    }
    return 1;
}

void saveSettings(Platform& platform, const char* settingsPath, const ScanSettings& settings,
                  ProgressMaxLearnt progressMax) {
    // The keys go into a copy of the file that replaces it whole (profile_rewrite.h). The save
    // only tries for memory, and without it keeps the old file.
    Heap heap{&platform, nullptr, nullptr};
    ProfileRewrite save;
    beginProfileRewrite(save, platform, heap, settingsPath);
    for (const SettingKey& key : settingKeys) {
        if (!isWritten(key, settings, progressMax)) continue;
        char number[16];
        const char* value = number;
        if (key.text) {
            value = settings.*key.text;
        } else {
            std::snprintf(number, sizeof number, "%d", key.count ? int(settings.*key.count) : settings.*key.number);
        }
        rewriteProfileKey(save, generalSection, key.key, value);
    }
    RewriteTrouble trouble = finishProfileRewrite(save);
    if (trouble == RewriteTrouble::none) return;
    // The old file is whole and holds what this run read, so the next run reads the same; only
    // what this run learnt (ProgressMax, the dialog's place) is not kept.
    char line[2 * textBufferSize];
    std::snprintf(line, sizeof line, "mavrelScan: the settings were not saved: %s; %s stays as it was.\n",
                  rewriteTroubleText(trouble), settingsPath);
    platform.debugOutput(line);
}
