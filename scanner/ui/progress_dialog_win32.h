// The progress dialog: the scan stage of a run when ProgressShow is 2.
#pragma once

struct DialogReport;
struct ScanRun;

// Shows the progress dialog modally and runs the whole scan inside it. Reports completed, with
// the dialog's last rectangle and the scan's count, or notShown when the dialog could not be
// shown and no scan has run. CANCEL is reported to endCancelledRun, which ends the process.
DialogReport scanInProgressDialog(ScanRun& run);
