// The hand-off to the main application "mavrel": close it before the path list is replaced,
// start it again afterwards.
#include "scanner/core/hand_off.h"

#include "scanner/core/scan_run.h"

void handOffApp(ScanRun& run) {
    Platform& platform = *run.platform;
    WindowToken window = platform.findWindow(mainWindowClass);
    if (!window) {
        platform.sleep(handOffPauseMs);
        return;
    }
    platform.postMessage(window, WM_CLOSE_FOR_SCAN);
    run.appWasRunning = true;
    while (platform.findWindow(mainWindowClass)) platform.sleep(handOffPauseMs);
    platform.sleep(handOffPauseMs);
}

void restartApp(ScanRun& run) {
    if (run.appWasRunning) run.platform->startProgram(run.settings.mavrelCommandLine);
}
