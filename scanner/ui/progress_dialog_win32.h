// The progress dialog: the scan stage of a run when ProgressShow is 2.
#pragma once

struct ScanRun;

// Shows the progress dialog modally and runs the whole scan inside it. Answers 1 once the scan
// has run in the dialog, 0 when the dialog could not be shown and no scan has run. CANCEL
// ends the process from inside.
int runScanInDialog(ScanRun& run);
