// Starts kestrun's console: the system's command interpreter, in the command's folder.
#pragma once

struct LaunchPlan;

// What could not be started, and the system's error code for why.
struct StartFailure {
    wchar_t program[260] = {};
    unsigned long error = 0;
};

// Makes plan.folder the current directory, leaving the current directory as it was when that
// fails, and starts the command interpreter of the system folder, "<system folder>\cmd.exe", with
// the normal show state and exactly plan.consoleCommand ("cmd.exe /k " and the argument text) as
// its command line. 1 when the console process was created; 0 and failure filled in when not.
int runConsoleCommand(const LaunchPlan& plan, StartFailure& failure);
