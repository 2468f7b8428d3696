// A decoy placed as "cmd.exe" where kestrun must not look for its command interpreter: when it
// is started, it appends its command line to "decoy-ran.txt" beside itself and ends.
#include "common/windows_header.h"

int main() {
    char marker[MAX_PATH];
    GetModuleFileNameA(nullptr, marker, MAX_PATH);
    PathRemoveFileSpecA(marker);
    PathAppendA(marker, "decoy-ran.txt");
    HANDLE file = CreateFileA(marker, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 1;
    const char* commandLine = GetCommandLineA();
    DWORD written = 0;
    WriteFile(file, commandLine, lstrlenA(commandLine), &written, nullptr);
    WriteFile(file, "\r\n", 2, &written, nullptr);
    CloseHandle(file);
    return 0;
}
