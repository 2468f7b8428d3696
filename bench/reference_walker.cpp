// The benchmark's yardstick: the least a program must do for the scanner's tree walk on this
// platform, so that the scanner's time and memory can be told as a multiple of it.
//
//   reference_walker FOLDER PATTERN OUTFILE
//
// Walks FOLDER in pre-order, skips "." and "..", matches every bare name with PathMatchSpecA,
// keeps the full path of every match in memory with CR LF behind it and writes them all with one
// WriteFile. Exit code 0, or 1 when the output could not be written.
#include <cstring>

#include "common/windows_header.h"

namespace {

// The paths lie in one reserved range that is committed as it fills, so that they cost their
// own bytes and nothing else: no copy when growing, no slack beyond the last commit step.
constexpr SIZE_T commitStep = 16 * 1024 * 1024;

char* paths = nullptr;
SIZE_T reserved = 0;
SIZE_T committed = 0;
SIZE_T used = 0;

bool reserve() {
    for (reserved = SIZE_T(1536) * 1024 * 1024; reserved >= commitStep; reserved /= 2) {
        paths = static_cast<char*>(VirtualAlloc(nullptr, reserved, MEM_RESERVE, PAGE_READWRITE));
        if (paths) return true;
    }
    return false;
}

bool keep(const char* path, SIZE_T length) {
    SIZE_T needed = used + length + 2;
    if (needed > committed) {
        SIZE_T grown = (needed + commitStep - 1) / commitStep * commitStep;
        if (grown > reserved || !VirtualAlloc(paths + committed, grown - committed, MEM_COMMIT, PAGE_READWRITE))
            return false;
        committed = grown;
    }
    std::memcpy(paths + used, path, length);
    paths[used + length] = '\r';
    paths[used + length + 1] = '\n';
    used = needed;
    return true;
}

bool walk(char* path, SIZE_T length, const char* pattern) {
    std::memcpy(path + length, "\\*.*", 5);
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileExA(path, FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr,
                                     FIND_FIRST_EX_LARGE_FETCH);
    if (search == INVALID_HANDLE_VALUE) return true;
    bool ok = true;
    do {
        const char* name = entry.cFileName;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
        SIZE_T nameLength = std::strlen(name);
        if (length + 1 + nameLength >= MAX_PATH * 2) continue;
        path[length] = '\\';
        std::memcpy(path + length + 1, name, nameLength + 1);
        if (PathMatchSpecA(name, pattern)) ok = keep(path, length + 1 + nameLength);
        if (ok && (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) ok = walk(path, length + 1 + nameLength, pattern);
    } while (ok && FindNextFileA(search, &entry));
    FindClose(search);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 || std::strlen(argv[1]) >= MAX_PATH || !reserve()) return 1;
    char path[MAX_PATH * 2 + 8];
    std::strcpy(path, argv[1]);
    if (!walk(path, std::strlen(path), argv[2])) return 1;
    HANDLE file = CreateFileA(argv[3], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 1;
    DWORD written = 0;
    BOOL ok = WriteFile(file, paths, DWORD(used), &written, nullptr) && written == used;
    CloseHandle(file);
    return ok ? 0 : 1;
}
