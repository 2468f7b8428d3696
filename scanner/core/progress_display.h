// The progress displays as the run sequence sees them: supplied by the program entry, so that the
// core does not depend on the user interface. A display reports how it ended; the run decides
// what is saved and when it ends.
#pragma once

#include <cstdint>

#include "scanner/core/heap.h"
#include "scanner/core/platform.h"
#include "scanner/core/progress_sink.h"
#include "scanner/core/settings.h"

// How the progress dialog ended.
enum class DialogOutcome {
    completed,  // the scan ran to its end in the dialog
    cancelled,  // the user pressed CANCEL, before the scan began or while it ran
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
// its scan counted.
struct DialogReport {
    DialogOutcome outcome = DialogOutcome::notShown;
    DialogRect rect;
    int32_t matchCount = 0;
};

// The scan that a display runs: the whole scan stage, reporting to progress. Answers stop when
// the display asked the scan to stop and the scan ended early.
class ScanJob {
public:
    virtual ~ScanJob() = default;
    virtual ScanControl scan(ProgressSink& progress) = 0;
};

// scanInProgressDialog shows the dialog with the settings' geometry and bar and runs job inside
// it; titleProgress gives the sink for the main application's title bar, on heap.
struct ProgressDisplays {
    DialogReport (*scanInProgressDialog)(Platform& platform, const ScanSettings& settings, ScanJob& job) = nullptr;
    ProgressSink* (*titleProgress)(Platform& platform, Heap& heap, int updatePer) = nullptr;
};
