// The run context of one scanner process, and the run sequence that carries a run from the start
// of the process to its exit code.
#pragma once

#include <cstdint>

#include "scanner/core/heap.h"
#include "scanner/core/path_list.h"
#include "scanner/core/path_set.h"
#include "scanner/core/platform.h"
#include "scanner/core/rules.h"
#include "scanner/core/scan_plan.h"
#include "scanner/core/settings.h"
#include "scanner/core/string_list.h"

class ProgressSink;
class ScanObserver;
struct ListingCache;
struct ReadAhead;
struct ScanRun;

// The box a run without "ScanRule.ini" shows, with no caption: "ScanRule.ini が見つかりませんでした"
// in code page 932, spelt as bytes so that the encoding of a source file cannot change it.
constexpr const char missingRuleFileMessage[] =
    "ScanRule.ini \x82\xAA\x8C\xA9\x82\xC2\x82\xA9\x82\xE8\x82\xDC\x82\xB9\x82\xF1\x82\xC5\x82\xB5\x82\xBD";

// Exit codes of the scanner process.
enum ExitCode : int {
    exitNormal = 0,               // a complete run, a missing "ScanRule.ini", or CANCEL
    exitNoArguments = 1,          // the argument text could not be obtained
    exitPathListNotWritten = 2,   // the run completed, but the path list could not be replaced
    exitOutOfMemory = 3,          // the heap ran out; the path list was left as it was
    exitUnusableText = 4,         // the program folder or a text setting is too long, or the folder's
                                  // name cannot be spelt in the code page: nothing was done
    exitAppNotRestarted = 5,      // the path list was replaced, but mavrel could not be started again
};

// How the progress dialog ended.
enum class DialogOutcome {
    completed,  // the scan ran to its end in the dialog
    cancelled,  // the user pressed CANCEL while the scan ran
    notShown,   // the dialog could not be shown, or ended before its scan began: nothing was scanned
};

// The dialog's outer rectangle on the screen when it ended.
struct DialogRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// What the progress dialog tells the run: how it ended, where it was left and how many matches
// its scan counted. The user interface reports; the run decides what is saved and when it ends.
struct DialogReport {
    DialogOutcome outcome = DialogOutcome::notShown;
    DialogRect rect;
    int32_t matchCount = 0;
};

// The progress displays, supplied by the program entry so that the core does not depend on the
// user interface. scanInProgressDialog runs the scan inside the progress dialog and reports how
// it ended (a cancelled dialog reports through endCancelledRun and never returns); titleProgress
// gives the sink for the main application's title bar.
struct ProgressDisplays {
    DialogReport (*scanInProgressDialog)(ScanRun& run) = nullptr;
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
    ScanPlan plan;
    PathSet pathSet;
    StringList output;
    bool appWasRunning = false;

    // The sink the scanners report to while a scan runs; none when progress is off.
    ProgressSink* progress = nullptr;
    ProgressDisplays displays;
    // The new path list while it is written; removed when the run has to end before it is in place.
    NewPathListFile newPathList;
    // The cache of folder listings while the run has one open (ScanCache 1).
    ListingCache* listingCache = nullptr;
    // A check of the rules that is told where every path of the scan comes from; none in a run
    // that writes the list.
    ScanObserver* observer = nullptr;
    // How many helper threads read folders ahead of a tree walk (0: the walk reads them itself),
    // and the read-ahead of the walk under way.
    uint32_t readAheadHelpers = 0;
    ReadAhead* readAhead = nullptr;
};

// Prepares a run over platform: the heap, the handler that ends the process cleanly when the
// heap runs out, and the helpers that the machine's processors allow.
void initRun(ScanRun& run, Platform& platform);

// How the start of a run went: ready to go on, refused after a message (a folder or a setting
// that cannot be used), or without "ScanRule.ini" (nothing told yet).
enum class RunStart { ready, refused, noRuleFile };

// The first steps of every run, in this order, shared with the check of the rules so that both
// read the same folder, settings and rules the same way. openProgramFolder makes the program's
// folder the current directory and names the settings files; loadRunSettings reads the settings
// and looks for "ScanRule.ini"; prepareRules takes the rule text (arguments when not empty, the
// rule file otherwise), cuts it into rule lines without comments and builds the plan. Given
// ruleLineNumbers, it also answers the 1-based line of the rule text that each rule line is.
RunStart openProgramFolder(ScanRun& run);
RunStart loadRunSettings(ScanRun& run);
void prepareRules(ScanRun& run, const char* arguments, uint32_t** ruleLineNumbers = nullptr);

// The whole run, from the program folder and the settings through the scan, the hand-off to the
// main application and the new path list to the saved settings; answers the process exit code.
int runToExitCode(ScanRun& run);

// CANCEL in the progress dialog, reported while the scan runs: saves the settings with the
// dialog's rectangle (ProgressMax is not learnt) and ends the process with exitNormal at once.
// The path list and the main application are left as they are.
[[noreturn]] void endCancelledRun(ScanRun& run, const DialogReport& report);
