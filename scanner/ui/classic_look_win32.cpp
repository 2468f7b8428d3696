// The classic look of the dialog's controls, and the system libraries the dialog loads.
#include "scanner/ui/classic_look_win32.h"

HMODULE loadSystemLibrary(const char* fileName) {
    char path[MAX_PATH];
    UINT length = GetSystemDirectoryA(path, MAX_PATH);
    if (length == 0 || length + 1 + lstrlenA(fileName) + 1 > MAX_PATH) return nullptr;
    path[length] = '\\';
    lstrcpyA(path + length + 1, fileName);
    return LoadLibraryA(path);
}

int useClassicLook(HWND control) {
    // uxtheme is loaded at run time, so that the program imports only libraries that every
    // Windows has, and from the system folder, for the reason loadSystemLibrary gives.
    using SetWindowThemeFunction = HRESULT(WINAPI*)(HWND, const wchar_t*, const wchar_t*);
    static HMODULE library = loadSystemLibrary("uxtheme.dll");
    static auto setWindowTheme = library ? reinterpret_cast<SetWindowThemeFunction>(reinterpret_cast<void (*)()>(
                                               GetProcAddress(library, "SetWindowTheme")))
                                         : nullptr;
    if (!setWindowTheme) return 1;
    // Windows takes the empty class list as "no theme class". Wine keeps the names as atoms and
    // refuses an empty one; a blank one is no theme's class either.
    if (FAILED(setWindowTheme(control, L"", L"")) && FAILED(setWindowTheme(control, nullptr, L" "))) return 0;
    // The classic bar has an edge of its own outside its client area: the frame is measured
    // anew, and the window keeps its place and size.
    SetWindowPos(control, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    return 1;
}

int classicBarSpan(HWND bar) {
    RECT client;
    if (!GetClientRect(bar, &client)) return 0;
    return client.right - client.left - 2;
}
