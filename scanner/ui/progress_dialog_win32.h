// The progress dialog: the scan stage of a run when ProgressShow is 2.
#pragma once

#include "scanner/core/platform.h"
#include "scanner/core/progress_display.h"
#include "scanner/core/settings.h"

// Shows the progress dialog modally, where settings put it, and runs job inside it. Reports
// completed, with the dialog's last rectangle and the scan's count; cancelled, with its rectangle,
// when CANCEL was pressed before the scan ended (the scan then stops at its next look at the
// messages); or notShown when the dialog could not be shown and no scan has run.
DialogReport scanInProgressDialog(Platform& platform, const ScanSettings& settings, ScanJob& job);
