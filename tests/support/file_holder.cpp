// A program that holds one file open without sharing it until it is ended, as an editor or a
// backup tool that locks its files does: end-to-end tests give it a rule file that exists but
// cannot be read. Its command line, after the program path, is the file's path.
#include "common/windows_header.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR commandLine, int) {
    // No share mode: while this handle is open, every other open of the file fails.
    HANDLE file = CreateFileA(commandLine, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 1;
    Sleep(INFINITE);
    return 0;
}
