// The program's folder and argument text, from the wide functions and converted exactly: the
// ANSI ones spell what the code page lacks with best-fit letters, which name other paths.
#include "scanner/platform/program_folder_win32.h"

#include <cstring>

#include "common/windows_header.h"
#include "scanner/platform/exact_names_win32.h"
#include "scanner/platform/volumes_win32.h"

namespace {

FolderResult copyFolder(const char* exact, char* folder) {
    size_t length = std::strlen(exact);
    if (length > maxTextLength) return FolderResult::tooLong;
    std::memcpy(folder, exact, length + 1);
    return FolderResult::found;
}

const char* arguments = nullptr;

}  // namespace

namespace win32 {

FolderResult programFolderOf(char* folder) {
    folder[0] = '\0';
    wchar_t wide[4 * MAX_PATH];
    DWORD length = GetModuleFileNameW(nullptr, wide, sizeof wide / sizeof wide[0]);
    if (length == 0 || length >= sizeof wide / sizeof wide[0]) return FolderResult::tooLong;
    PathRemoveFileSpecW(wide);
    char exact[4 * textBufferSize];
    if (exactAnsi(wide, exact, sizeof exact)) return copyFolder(exact, folder);
    // A folder whose name the code page lacks may still be reached by its short path, when
    // that path really leads to this folder: under Wine short names can be shared.
    wchar_t shortPath[4 * MAX_PATH];
    DWORD shortLength = GetShortPathNameW(wide, shortPath, sizeof shortPath / sizeof shortPath[0]);
    if (shortLength == 0 || shortLength >= sizeof shortPath / sizeof shortPath[0] ||
        !exactAnsi(shortPath, exact, sizeof exact) || !sameEntry(openForAttributesA(exact), openForAttributesW(wide)))
        return FolderResult::notInCodePage;
    return copyFolder(exact, folder);
}

int setCurrentFolder(const char* path) { return SetCurrentDirectoryA(path) ? 1 : 0; }

// The ANSI command line spells what the code page lacks with best-fit letters and "?", and
// "¥" as "\": rule text that names other paths than were given. Only an exact conversion of
// the wide argument text is used; otherwise the text cannot be obtained.
const char* commandLineArgumentsOf() {
    if (arguments) return arguments;
    const wchar_t* commandLine = GetCommandLineW();
    if (!commandLine) return nullptr;
    bool exact = false;
    char* text = ansiCopyOf(PathGetArgsW(commandLine), exact);
    if (!text) return nullptr;
    if (!exact) {
        HeapFree(GetProcessHeap(), 0, text);
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return nullptr;
    }
    arguments = text;
    return arguments;
}

}  // namespace win32
