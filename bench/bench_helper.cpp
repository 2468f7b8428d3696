// Small jobs that the benchmark needs done from inside Wine: bringing the stand-in main
// application up or down between runs, timing the calls the title-bar progress makes, and timing
// how soon a press on CANCEL ends a scanning dialog.
//
//   bench_helper up COMMANDLINE TIMEOUTMS         start COMMANDLINE unless a main window of the
//                                                 main application is there, and wait until one is
//   bench_helper down TIMEOUTMS                   ask that window to close (the hand-off's close
//                                                 request) and wait until none is left
//   bench_helper calls COUNT                      time COUNT FindWindowA and COUNT SetWindowTextA
//                                                 on that window; prints microseconds per call
//   bench_helper cancel PROGRAM TRIALS SETTLEMS   start PROGRAM (in its folder) TRIALS times; each
//                                                 time wait until its dialog shows progress, let it
//                                                 scan SETTLEMS more, press CANCEL and time until
//                                                 the process has ended; prints milliseconds
// Exit code 0 when the job was done, 1 otherwise.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench/seconds_win32.h"
#include "common/windows_header.h"
#include "scanner/core/hand_off.h"
#include "scanner/ui/resources/progress_dialog_ids.h"

namespace {

// Polls a condition every few milliseconds until it holds or the time is up.
template <typename Condition>
bool waitFor(Condition condition, DWORD timeoutMs) {
    DWORD start = GetTickCount();
    while (!condition()) {
        if (GetTickCount() - start > timeoutMs) return false;
        Sleep(2);
    }
    return true;
}

int up(const char* commandLine, DWORD timeoutMs) {
    const char* windowClass = mainWindowClass;
    if (FindWindowA(windowClass, nullptr)) return 0;
    if (WinExec(commandLine, SW_SHOWNORMAL) <= 31) return 1;
    return waitFor([&] { return FindWindowA(windowClass, nullptr) != nullptr; }, timeoutMs) ? 0 : 1;
}

int down(DWORD timeoutMs) {
    const char* windowClass = mainWindowClass;
    HWND window = FindWindowA(windowClass, nullptr);
    if (window) PostMessageA(window, WM_CLOSE_FOR_SCAN, 0, 0);
    return waitFor([&] { return FindWindowA(windowClass, nullptr) == nullptr; }, timeoutMs) ? 0 : 1;
}

int calls(int count) {
    const char* windowClass = mainWindowClass;
    HWND window = FindWindowA(windowClass, nullptr);
    if (!window || count < 1) return 1;
    double start = seconds();
    for (int i = 0; i < count; ++i) window = FindWindowA(windowClass, nullptr);
    double find = (seconds() - start) / count;
    char text[600];
    start = seconds();
    for (int i = 0; i < count; ++i) {
        wsprintfA(text, "%d Z:\\bench\\trees\\s1-n200000\\KaRi\\Tenmo_sa\\vorne\\PADEX%d.txt", i * 8, i);
        SetWindowTextA(window, text);
    }
    double title = (seconds() - start) / count;
    std::printf("FindWindowA %.1f us\nSetWindowTextA %.1f us\n", find * 1e6, title * 1e6);
    return 0;
}

struct DialogSearch {
    DWORD process;
    HWND dialog;
};

BOOL CALLBACK findDialog(HWND window, LPARAM parameter) {
    auto* search = reinterpret_cast<DialogSearch*>(parameter);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner != search->process || !GetDlgItem(window, IDC_CANCEL_BUTTON)) return TRUE;
    search->dialog = window;
    return FALSE;
}

// One trial: answers the milliseconds from the press to the end of the process, or -1.
double cancelOnce(const char* program, const char* folder, DWORD settleMs) {
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    char commandLine[MAX_PATH + 2];
    wsprintfA(commandLine, "\"%s\"", program);
    if (!CreateProcessA(program, commandLine, nullptr, nullptr, FALSE, 0, nullptr, folder, &startup, &process))
        return -1;
    DialogSearch search = {process.dwProcessId, nullptr};
    double latency = -1;
    bool shown = waitFor([&] {
        EnumWindows(findDialog, reinterpret_cast<LPARAM>(&search));
        return search.dialog != nullptr;
    }, 30000);
    // The status text fills once the scan is under way; the press should land in the middle of it.
    char status[64] = {};
    bool scanning = shown && waitFor([&] { return GetDlgItemTextA(search.dialog, IDC_STATUS_TEXT, status, sizeof status) > 0; }, 30000);
    if (scanning) {
        Sleep(settleMs);
        HWND button = GetDlgItem(search.dialog, IDC_CANCEL_BUTTON);
        double pressed = seconds();
        PostMessageA(button, BM_CLICK, 0, 0);
        if (WaitForSingleObject(process.hProcess, 10000) == WAIT_OBJECT_0) latency = (seconds() - pressed) * 1000;
    }
    if (latency < 0) TerminateProcess(process.hProcess, 1);
    WaitForSingleObject(process.hProcess, 10000);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return latency;
}

int cancel(const char* program, int trials, DWORD settleMs) {
    char folder[MAX_PATH];
    lstrcpynA(folder, program, MAX_PATH);
    char* slash = std::strrchr(folder, '\\');
    if (!slash || trials < 1) return 1;
    *slash = '\0';
    std::vector<double> latencies;
    for (int i = 0; i < trials; ++i) {
        double latency = cancelOnce(program, folder, settleMs);
        if (latency < 0) return 1;
        std::printf("cancel %.1f ms\n", latency);
        latencies.push_back(latency);
    }
    std::sort(latencies.begin(), latencies.end());
    std::printf("median %.1f ms\nmax %.1f ms\n", latencies[latencies.size() / 2], latencies.back());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    int result = 1;
    if (argc == 4 && std::strcmp(argv[1], "up") == 0) result = up(argv[2], DWORD(std::atoi(argv[3])));
    if (argc == 3 && std::strcmp(argv[1], "down") == 0) result = down(DWORD(std::atoi(argv[2])));
    if (argc == 3 && std::strcmp(argv[1], "calls") == 0) result = calls(std::atoi(argv[2]));
    if (argc == 5 && std::strcmp(argv[1], "cancel") == 0)
        result = cancel(argv[2], std::atoi(argv[3]), DWORD(std::atoi(argv[4])));
    std::fflush(stdout);
    return result;
}
