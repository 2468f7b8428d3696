// Windows and messages on Win32, with the ANSI functions of user32.
#include "scanner/platform/messages_win32.h"

#include "common/windows_header.h"

namespace win32 {

WindowToken findWindow(const char* windowClass) {
    return reinterpret_cast<WindowToken>(FindWindowA(windowClass, nullptr));
}

int postMessage(WindowToken window, uint32_t message) {
    return PostMessageA(reinterpret_cast<HWND>(window), message, 0, 0) ? 1 : 0;
}

int setWindowText(WindowToken window, const char* text) {
    return SetWindowTextA(reinterpret_cast<HWND>(window), text) ? 1 : 0;
}

Pumped pumpOneMessage(WindowToken window) {
    HWND filter = reinterpret_cast<HWND>(window);
    MSG message;
    if (!PeekMessageA(&message, filter, 0, 0, PM_NOREMOVE)) return Pumped::nothing;
    BOOL got = GetMessageA(&message, filter, 0, 0);
    if (got == 0) {
        // GetMessageA took the quit message off the queue; whoever asked to quit still must see it.
        PostQuitMessage(int(message.wParam));
        return Pumped::quit;
    }
    if (got > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return Pumped::message;
}

void showMessageBox(const char* text, const char* caption, MessageIcon icon) {
    UINT style = MB_OK;
    if (icon == MessageIcon::information) style |= MB_ICONINFORMATION;
    if (icon == MessageIcon::error) style |= MB_ICONERROR;
    MessageBoxA(nullptr, text, caption, style);
}

}  // namespace win32
