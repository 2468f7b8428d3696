// The hand-off to the main application "mavrel": close it before the path list is replaced,
// start it again afterwards.
#include "scanner/core/hand_off.h"

#include <cstdio>

AppHandOff handOffApp(Platform& platform) {
    WindowToken window = platform.findWindow(mainWindowClass);
    if (!window) {
        platform.sleep(handOffPauseMs);
        return AppHandOff::notRunning;
    }
    int asked = platform.postMessage(window, WM_CLOSE_FOR_SCAN);
    while ((window = platform.findWindow(mainWindowClass)) != 0) {
        // A post that failed (a full message queue) leaves a main application that was never
        // asked and a wait without end; so the request goes again at each look until one post
        // has gone through. Once it has, nothing more is posted.
        if (!asked) asked = platform.postMessage(window, WM_CLOSE_FOR_SCAN);
        platform.sleep(handOffPauseMs);
    }
    platform.sleep(handOffPauseMs);
    return AppHandOff::closed;
}

AppRestart restartApp(Platform& platform, AppHandOff handOff, const char* commandLine) {
    if (handOff != AppHandOff::closed) return AppRestart::notNeeded;
    if (platform.startProgram(commandLine)) return AppRestart::started;
    char line[textBufferSize + 80];
    std::snprintf(line, sizeof line, "mavrelScan: mavrel could not be started again with \"%s\".\n", commandLine);
    platform.debugOutput(line);
    return AppRestart::failed;
}
