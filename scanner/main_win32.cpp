// The entry of mavrelScan.exe: wires the Win32 platform and the progress displays to the run.
#include "common/windows_header.h"
#include "scanner/core/run_pipeline.h"
#include "scanner/core/run_sequence.h"
#include "scanner/platform/win32_platform.h"
#include "scanner/ui/progress_dialog_win32.h"
#include "scanner/ui/progress_sinks.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    restrictLibrarySearch();
    // One run per process, alive until the process ends.
    static ScanRun run;
    initRun(run, win32Platform());
    ProgressDisplays displays;
    displays.scanInProgressDialog = scanInProgressDialog;
    displays.titleProgress = titleProgress;
    return runToExitCode(run, displays);
}
