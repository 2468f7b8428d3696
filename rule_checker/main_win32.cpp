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

// The path wide names written with the short (8.3) names of its entries, as the scan lists an
// entry whose name the code page cannot hold; a relative path is taken in the program's folder,
// where the check works. None when it names no entry or its short spelling is no exact one.
const char* shortSpellingOf(const wchar_t* wide) {
    wchar_t folder[MAX_PATH];
    wchar_t combined[MAX_PATH];
    const wchar_t* path = wide;
    DWORD length = GetModuleFileNameW(nullptr, folder, MAX_PATH);
    if (PathIsRelativeW(wide) && length > 0 && length < MAX_PATH && PathRemoveFileSpecW(folder) &&
        PathCombineW(combined, folder, wide))
        path = combined;
    wchar_t shortPath[4 * MAX_PATH];
    DWORD shortLength = GetShortPathNameW(path, shortPath, 4 * MAX_PATH);
    if (shortLength == 0 || shortLength >= 4 * MAX_PATH) return nullptr;
    bool exact = false;
    char* text = ansiCopyOf(shortPath, exact);
    if (text && !exact) {
        HeapFree(GetProcessHeap(), 0, text);
        return nullptr;
    }
    return text;
}

// An argument without an exact spelling is shown with "?" for what the code page lacks, and
// never looked up under a best-fit look-alike: only under its short spelling.
CheckArgument convertArgument(const wchar_t* wide) {
    bool exact = false;
    const char* text = ansiCopyOf(wide, exact);
    if (!text) return CheckArgument{"", false};
    return CheckArgument{text, exact, exact ? nullptr : shortSpellingOf(wide)};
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
