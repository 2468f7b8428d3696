// A stand-in for a COMCTL32.DLL that someone put beside a program: it proves it ran by writing
// "planted-comctl32-ran.txt" beside itself when it is loaded, and exports the two entry points
// a program of common controls asks for, which do nothing.
// Not common/windows_header.h: its <commctrl.h> declares these two entry points as imports.
#include <windows.h>

namespace {

void writeMarker(HINSTANCE self) {
    char path[MAX_PATH + 32];
    DWORD length = GetModuleFileNameA(self, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return;
    char* name = path + length;
    while (name > path && name[-1] != '\\') --name;
    lstrcpyA(name, "planted-comctl32-ran.txt");
    HANDLE marker = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                nullptr);
    if (marker == INVALID_HANDLE_VALUE) return;
    // The marker names the program that loaded this library.
    char program[MAX_PATH];
    DWORD programLength = GetModuleFileNameA(nullptr, program, MAX_PATH);
    DWORD written = 0;
    WriteFile(marker, program, programLength, &written, nullptr);
    CloseHandle(marker);
}

}  // namespace

extern "C" {

BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) writeMarker(self);
    return TRUE;
}

__declspec(dllexport) void WINAPI InitCommonControls() {}

__declspec(dllexport) BOOL WINAPI InitCommonControlsEx(const void*) { return TRUE; }

}  // extern "C"
