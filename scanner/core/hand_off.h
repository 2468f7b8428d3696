// What the scanner expects of the main application "mavrel", and the two stages that close it
// before the path list is replaced and start it again afterwards.
#pragma once

#include <cstdint>

#include "scanner/core/platform.h"

// The main application's main window: a top-level window of this class, with any title.
constexpr const char* mainWindowClass = "mavrelMainWindow";
// Asks the main application to close so that its path list can be replaced (WM_APP + 4).
constexpr uint32_t WM_CLOSE_FOR_SCAN = 0x8004;
// The pause between two looks for the main window, and after it has gone.
constexpr uint32_t handOffPauseMs = 1000;

// What the hand-off found: no main application, or one that it asked to close and saw go.
enum class AppHandOff { notRunning, closed };

// Posts the close request to a running main application and waits, without a time limit, until
// its main window is gone; a post that fails is made again at the next look.
AppHandOff handOffApp(Platform& platform);
// How the restart stage ended.
enum class AppRestart {
    notNeeded,  // the main application had not been running
    started,
    failed,     // it had been running and could not be started again
};

// Starts commandLine (mavrelCommandLine) again when the hand-off closed the main application. A
// start that fails is told by a line on the debug output; nothing is shown, as an unattended run
// must never wait for a click.
AppRestart restartApp(Platform& platform, AppHandOff handOff, const char* commandLine);
