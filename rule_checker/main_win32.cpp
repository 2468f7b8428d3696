// The entry of mavrelScanCheck.exe: wires the Win32 platform and the standard streams to the
// check, with the arguments converted one by one, exactly or not at all.
#include "common/windows_header.h"
#include "rule_checker/console_streams_win32.h"
#include "rule_checker/core/rule_check.h"
#include "scanner/core/scan_run.h"
#include "scanner/platform/exact_names_win32.h"
#include "scanner/platform/win32_platform.h"

namespace {

// An argument without an exact spelling is shown with "?" for what the code page lacks, and
// never looked up under a best-fit look-alike.
CheckArgument convertArgument(const wchar_t* wide) {
    size_t units = 0;
    while (wide[units]) ++units;
    // Every UTF-16 unit takes at most three bytes in any ANSI code page, UTF-8 included.
    uint32_t size = uint32_t(units * 3 + 1);
    auto* text = static_cast<char*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, size));
    if (!text) return CheckArgument{"", false};
    if (exactAnsi(wide, text, size)) return CheckArgument{text, true};
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide, -1, text, int(size), "?", nullptr);
    return CheckArgument{text, false};
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    restrictLibrarySearch();
    static ScanRun run;
    uint32_t count = argc > 1 ? uint32_t(argc - 1) : 0;
    auto* arguments =
        static_cast<CheckArgument*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, (count + 1) * sizeof(CheckArgument)));
    if (!arguments) return checkImpossible;
    for (uint32_t i = 0; i < count; ++i) arguments[i] = convertArgument(argv[i + 1]);
    return runCheck(run, win32Platform(), win32CheckConsole(), arguments, count);
}
