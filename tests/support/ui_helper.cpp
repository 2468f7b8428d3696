// Shows the windows that the driver's own tests read, a message box or a topmost window with a
// progress bar, and starts a copy of itself for the tests of process trees.
//
// Command line, after the program path:
//   box TYPE|CAPTION|TEXT   MessageBoxA without owner, TYPE its flags (decimal or 0x hex); ends
//                           with the id of the pressed button as its exit code
//   box TYPE|TEXT           the same with a null caption
//   progress LOW HIGH STEP POSITION
//                           a topmost window of class "uiHelperWindow" at (50, 60), 300 x 100,
//                           with a progress bar of id 100 at (10, 10), 200 x 20, in its client
//                           area; ends with exit code 0 when the window is closed
//   spawn REST              starts ui_helper.exe again with REST as its command line's
//                           arguments and ends at once with exit code 0
#include "common/windows_header.h"

namespace {

constexpr int progressBarId = 100;

// The next "|" of text or its end, stepping by characters of the ANSI code page: in code page
// 932 the byte of "|" can be the second byte of a character.
char* nextField(char* text) {
    while (*text && *text != '|') text = CharNextA(text);
    return text;
}

int showBox(char* fields) {
    char* typeEnd = nextField(fields);
    if (!*typeEnd) return -1;
    *typeEnd = '\0';
    int type = 0;
    if (!StrToIntExA(fields, STIF_SUPPORT_HEX, &type)) return -1;
    char* caption = typeEnd + 1;
    char* captionEnd = nextField(caption);
    if (!*captionEnd) return MessageBoxA(nullptr, caption, nullptr, static_cast<UINT>(type));
    *captionEnd = '\0';
    return MessageBoxA(nullptr, captionEnd + 1, caption, static_cast<UINT>(type));
}

LRESULT CALLBACK helperWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

int showProgress(const char* numbers, HINSTANCE instance) {
    int values[4] = {};
    for (int& value : values) {
        while (*numbers == ' ') ++numbers;
        value = StrToIntA(numbers);
        while (*numbers && *numbers != ' ') ++numbers;
    }
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&controls);

    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = helperWindowProcedure;
    windowClass.hInstance = instance;
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = "uiHelperWindow";
    if (!RegisterClassA(&windowClass)) return 1;
    HWND window = CreateWindowExA(WS_EX_TOPMOST, "uiHelperWindow", "ui_helper progress", WS_POPUP | WS_CAPTION, 50,
                                  60, 300, 100, nullptr, nullptr, instance, nullptr);
    if (!window) return 1;
    HWND bar = CreateWindowExA(0, PROGRESS_CLASSA, "", WS_CHILD | WS_VISIBLE, 10, 10, 200, 20, window,
                               reinterpret_cast<HMENU>(progressBarId), instance, nullptr);
    if (!bar) return 1;
    SendMessageA(bar, PBM_SETRANGE32, values[0], values[1]);
    SendMessageA(bar, PBM_SETSTEP, values[2], 0);
    SendMessageA(bar, PBM_SETPOS, values[3], 0);
    ShowWindow(window, SW_SHOWNOACTIVATE);

    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return 0;
}

int spawn(const char* rest) {
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    static char commandLine[4096 + MAX_PATH];
    wsprintfA(commandLine, "\"%s\" ", self);
    lstrcpynA(commandLine + lstrlenA(commandLine), rest, 4096);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started;
    if (!CreateProcessA(self, commandLine, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &started)) return 1;
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
    return 0;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    // The command line is copied because the box fields are cut in place.
    static char arguments[4096];
    lstrcpynA(arguments, PathGetArgsA(GetCommandLineA()), sizeof arguments);
    if (StrCmpNA(arguments, "box ", 4) == 0) return showBox(arguments + 4);
    if (StrCmpNA(arguments, "progress ", 9) == 0) return showProgress(arguments + 9, instance);
    if (StrCmpNA(arguments, "spawn ", 6) == 0) return spawn(arguments + 6);
    return 2;
}
