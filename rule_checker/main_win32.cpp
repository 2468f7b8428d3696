// The entry of mavrelScanCheck.exe: wires the Win32 platform and the standard streams to the
// check, with its command line split once and every argument converted exactly or not at all.
#include "common/windows_header.h"

#include <shlwapi.h>

#include "rule_checker/console_streams_win32.h"
#include "rule_checker/core/check_arguments.h"
#include "rule_checker/core/rule_check.h"
#include "scanner/core/scan_run.h"
#include "scanner/platform/exact_names_win32.h"
#include "scanner/platform/win32_platform.h"

namespace {

// An argument without an exact spelling is shown with "?" for what the code page lacks, and
// never looked up under a best-fit look-alike.
CheckArgument convertArgument(const wchar_t* wide) {
    bool exact = false;
    const char* text = ansiCopyOf(wide, exact);
    return text ? CheckArgument{text, exact} : CheckArgument{"", false};
}

}  // namespace

int wmain(int, wchar_t**) {
    restrictLibrarySearch();
    static ScanRun run;
    // The same argument text as mavrelScan takes: the wide command line behind the program path.
    const wchar_t* argumentText = PathGetArgsW(GetCommandLineW());
    size_t units = lstrlenW(argumentText);
    auto* scratch = static_cast<wchar_t*>(HeapAlloc(GetProcessHeap(), 0, (units + 1) * sizeof(wchar_t)));
    // Each argument but the last takes at least two units, itself and a blank.
    auto* arguments =
        static_cast<CheckArgument*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, (units / 2 + 2) * sizeof(CheckArgument)));
    if (!scratch || !arguments) return checkImpossible;
    CheckCommandLine commandLine;
    commandLine.arguments = arguments;
    splitCheckArguments(
        argumentText, scratch,
        [&](const wchar_t* argument, size_t) { arguments[commandLine.count++] = convertArgument(argument); },
        [&](const wchar_t* rules) {
            commandLine.rulesGiven = true;
            commandLine.rules = convertArgument(rules);
        });
    return runCheck(run, win32Platform(), win32CheckConsole(), commandLine);
}
