// Starts kestrun's console with the command interpreter of the system folder.
#include "console_launcher/run_console.h"

#include "console_launcher/launch_plan.h"
#include "console_launcher/windows_header.h"

namespace {

// The full path of "cmd.exe" in the system folder. 1 when it fits path.
int systemInterpreter(char (&path)[MAX_PATH]) {
    static const char name[] = "\\cmd.exe";
    UINT length = GetSystemDirectoryA(path, MAX_PATH);
    if (length == 0 || length + sizeof name > MAX_PATH) return 0;
    lstrcpyA(path + length, name);
    return 1;
}

}  // namespace

int runConsoleCommand(const LaunchPlan& plan, StartFailure& failure) {
    SetCurrentDirectoryA(plan.folder);

    // WinExec would look for "cmd.exe" beside kestrun.exe and in the current directory before
    // the system folder. Naming the interpreter's file makes the start search nothing, while the
    // interpreter still gets the console command as its whole command line, as WinExec gives it.
    char interpreter[MAX_PATH];
    if (!systemInterpreter(interpreter)) {
        lstrcpyA(failure.program, "cmd.exe");
        failure.error = GetLastError() ? GetLastError() : ERROR_FILENAME_EXCED_RANGE;
        return 0;
    }
    char commandLine[textBufferSize];
    lstrcpynA(commandLine, plan.consoleCommand, textBufferSize);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOWNORMAL;
    PROCESS_INFORMATION started;
    if (!CreateProcessA(interpreter, commandLine, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &started)) {
        failure.error = GetLastError();
        lstrcpynA(failure.program, interpreter, sizeof failure.program);
        return 0;
    }
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
    return 1;
}
