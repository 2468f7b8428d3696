// A stand-in for the main application mavrel in end-to-end tests: it owns a window of class
// "mavrelMainWindow", logs what it is told and closes on the close request.
//
// Command line, after the program path:
//   /log:PATH      append the log to PATH instead of "mavrel.log" beside mavrel.exe
//   /close:MS      on the close request, close after MS milliseconds (default 0: at once)
//   /close:never   on the close request, stay
// Items are separated by blanks; double quotes switch between inside and outside a quoted part
// and do not belong to the item, so /log:"C:\a b\x.log" names a path with blanks. Anything else
// is ignored, as the real application's own arguments would be.
//
// Log: one line per event, ended by CR LF, in the order the events were handled. Each line is
// appended and the file closed before the event's handling ends, so a test may read the log while
// the stand-in runs.
//   start COMMANDLINE                 at start: the whole command line as GetCommandLineA gives it
//   ready                             once its main window is there (a blank follows the word)
//   title TEXT                        each WM_SETTEXT: the new title's bytes, unchanged
//   close-request WPARAM LPARAM       each message 0x8004, its parameters in decimal
#include "common/windows_header.h"
#include "scanner/core/hand_off.h"

namespace {

constexpr UINT_PTR closeTimer = 1;
constexpr int neverClose = -1;

char logPath[MAX_PATH];
int closeDelayMs = 0;

void appendLogLine(const char* kind, const char* text) {
    int kindLength = lstrlenA(kind);
    int textLength = text ? lstrlenA(text) : 0;
    DWORD lineLength = static_cast<DWORD>(kindLength + 1 + textLength + 2);
    char* line = static_cast<char*>(HeapAlloc(GetProcessHeap(), 0, lineLength));
    if (!line) return;
    CopyMemory(line, kind, kindLength);
    line[kindLength] = ' ';
    if (textLength) CopyMemory(line + kindLength + 1, text, textLength);
    line[lineLength - 2] = '\r';
    line[lineLength - 1] = '\n';
    // One write per line, so a reader never sees half a line.
    HANDLE file = CreateFileA(logPath, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        WriteFile(file, line, lineLength, &written, nullptr);
        CloseHandle(file);
    }
    HeapFree(GetProcessHeap(), 0, line);
}

// Copies the next blank-separated item of text into item, quotes removed, and answers where
// the scan stopped.
const char* nextItem(const char* text, char* item, int itemSize) {
    while (*text == ' ') ++text;
    int length = 0;
    int quoted = 0;
    for (; *text && (quoted || *text != ' '); ++text) {
        if (*text == '"') {
            quoted = !quoted;
        } else if (length < itemSize - 1) {
            item[length++] = *text;
        }
    }
    item[length] = '\0';
    return text;
}

void readOptions(const char* commandLine) {
    GetModuleFileNameA(nullptr, logPath, MAX_PATH);
    PathRemoveFileSpecA(logPath);
    PathAppendA(logPath, "mavrel.log");
    char item[MAX_PATH + 16];
    for (const char* rest = PathGetArgsA(commandLine); *rest;) {
        rest = nextItem(rest, item, sizeof item);
        if (StrCmpNA(item, "/log:", 5) == 0) {
            lstrcpynA(logPath, item + 5, MAX_PATH);
        } else if (lstrcmpA(item, "/close:never") == 0) {
            closeDelayMs = neverClose;
        } else if (StrCmpNA(item, "/close:", 7) == 0) {
            closeDelayMs = StrToIntA(item + 7);
        }
    }
}

LRESULT CALLBACK mainWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_SETTEXT:
        appendLogLine("title", reinterpret_cast<const char*>(lParam));
        break;
    case WM_CLOSE_FOR_SCAN: {
        char parameters[32];
        wsprintfA(parameters, "%lu %lu", static_cast<unsigned long>(wParam), static_cast<unsigned long>(lParam));
        appendLogLine("close-request", parameters);
        if (closeDelayMs == 0) {
            DestroyWindow(window);
        } else if (closeDelayMs > 0) {
            SetTimer(window, closeTimer, static_cast<UINT>(closeDelayMs), nullptr);
        }
        return 0;
    }
    case WM_TIMER:
        if (wParam == closeTimer) {
            KillTimer(window, closeTimer);
            DestroyWindow(window);
            return 0;
        }
        break;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int showCommand) {
    const char* commandLine = GetCommandLineA();
    readOptions(commandLine);
    appendLogLine("start", commandLine);

    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = mainWindowProcedure;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClass.lpszClassName = mainWindowClass;
    if (!RegisterClassA(&windowClass)) return 1;
    HWND window = CreateWindowExA(0, mainWindowClass, "mavrel", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                                  480, 320, nullptr, nullptr, instance, nullptr);
    if (!window) return 1;
    ShowWindow(window, showCommand);
    appendLogLine("ready", nullptr);

    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return 0;
}
