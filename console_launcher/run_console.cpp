// Starts kestrun's console with the command interpreter of the system folder.
#include "console_launcher/run_console.h"

#include "common/windows_header.h"
#include "console_launcher/launch_plan.h"

namespace {

// The full path of "cmd.exe" in the system folder. 1 when it fits path.
int systemInterpreter(wchar_t (&path)[MAX_PATH]) {
    static const wchar_t name[] = L"\\cmd.exe";
    UINT length = GetSystemDirectoryW(path, MAX_PATH);
    if (length == 0 || length + sizeof name / sizeof name[0] > MAX_PATH) return 0;
    lstrcpyW(path + length, name);
    return 1;
}

}  // namespace

int runConsoleCommand(const LaunchPlan& plan, StartFailure& failure) {
    SetCurrentDirectoryW(plan.folder);

    // WinExec would look for "cmd.exe" beside kestrun.exe and in the current directory before
    // the system folder. Naming the interpreter's file makes the start search nothing, while the
    // interpreter still gets the console command as its whole command line, as WinExec gives it.
    // The wide form hands the command over exactly as it was given.
    wchar_t interpreter[MAX_PATH];
    if (!systemInterpreter(interpreter)) {
        lstrcpyW(failure.program, L"cmd.exe");
        failure.error = GetLastError() ? GetLastError() : ERROR_FILENAME_EXCED_RANGE;
        return 0;
    }
    wchar_t commandLine[textBufferSize];
    lstrcpynW(commandLine, plan.consoleCommand, textBufferSize);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOWNORMAL;
    PROCESS_INFORMATION started;
    if (!CreateProcessW(interpreter, commandLine, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &started)) {
        failure.error = GetLastError();
        lstrcpynW(failure.program, interpreter, MAX_PATH);
        return 0;
    }
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
    return 1;
}
