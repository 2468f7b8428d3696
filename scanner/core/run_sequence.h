// The run sequence of mavrelScan: the pipeline of the run, with the progress display, the
// hand-off to the main application, the new path list and the saved settings; from the start of
// the process to its exit code.
#pragma once

#include "scanner/core/progress_display.h"
#include "scanner/core/scan_run.h"

// Exit codes of the scanner process.
enum ExitCode : int {
    exitNormal = 0,               // a complete run, a missing "ScanRule.ini", or CANCEL
    exitNoArguments = 1,          // the argument text could not be obtained
    exitPathListNotWritten = 2,   // the run completed, but the path list could not be replaced
    exitOutOfMemory = 3,          // the heap ran out; the path list was left as it was
    exitUnusableText = 4,         // the program folder or a text setting is too long, or the folder's
                                  // name cannot be spelt in the code page: nothing was done
    exitAppNotRestarted = 5,      // the path list was replaced, but mavrel could not be started again
    exitRuleFileUnreadable = 6,   // "ScanRule.ini" is there but cannot be read: nothing was done
};

// The box a run shows when "ScanRule.ini" is there but cannot be read: its rules are unknown, and
// reading them as none would cut the list to its priority stock.
constexpr const char unreadableRuleFileMessage[] =
    "ScanRule.ini is there but cannot be read (no access, or another program holds it open).\n"
    "Nothing was scanned and the path list was not changed.";

// The whole run of a fresh run (initRun) with the progress displays the program supplies, from
// the program folder and the settings through the scan, the hand-off to the main application and
// the new path list to the saved settings; answers the process exit code. CANCEL in the dialog
// saves the settings with the dialog's rectangle (ProgressMax is not learnt) and ends the run with
// exitNormal, leaving the path list and the main application as they were.
int runToExitCode(ScanRun& run, const ProgressDisplays& displays);
