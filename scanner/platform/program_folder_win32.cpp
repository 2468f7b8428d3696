// The program's folder and argument text, from the wide functions and converted exactly: the
// ANSI ones spell what the code page lacks with best-fit letters, which name other paths.
#include "scanner/platform/program_folder_win32.h"

#include <cstring>
#include <cwchar>

#include "common/windows_header.h"
#include "scanner/platform/exact_names_win32.h"
#include "scanner/platform/nt_paths_win32.h"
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
    // A program started by its long form ("\\?\C:\...") is told of its path in that form.
    wchar_t* modulePath = plainFormOf(wide);
    PathRemoveFileSpecW(modulePath);
    std::wmemmove(wide, modulePath, std::wcslen(modulePath) + 1);
    char exact[4 * textBufferSize];
    const bool spelt = exactAnsi(wide, exact, sizeof exact);
    if (spelt && std::wcslen(wide) <= longestCurrentFolder) return copyFolder(exact, folder);
    // A folder whose name the code page lacks, or that is too long to be the current directory,
    // may still be reached by its short path, when that path really leads to this folder: under
    // Wine short names can be shared.
    SystemPath longForm, shortForm;
    char shortExact[4 * textBufferSize];
    if (systemPathOfWide(wide, longForm)) {
        DWORD shortLength = GetShortPathNameW(longForm.text, shortForm.buffer, systemPathSize);
        const wchar_t* shortPath =
            shortLength > 0 && shortLength < systemPathSize ? plainFormOf(shortForm.buffer) : nullptr;
        if (shortPath && std::wcslen(shortPath) <= longestCurrentFolder &&
            exactAnsi(shortPath, shortExact, sizeof shortExact) &&
            sameEntry(openForAttributesW(shortPath), openForAttributesW(longForm.text)))
            return copyFolder(shortExact, folder);
    }
    if (!spelt) return FolderResult::notInCodePage;
    // Given as it is: the run refuses a folder that cannot be its current directory.
    return copyFolder(exact, folder);
}

int setCurrentFolder(const char* path) {
    SystemPath system;
    if (!systemPathOf(path, system)) return 0;
    // Windows keeps the current directory as a plain path of at most 258 characters and a "\"
    // (unless the program's manifest asks for long paths, which these programs' do not); Wine
    // takes longer ones. A longer folder is refused here as Windows refuses it.
    uint32_t length = system.length;
    if (length > 3 && system.text[length - 1] == L'\\') --length;
    if (length > longestCurrentFolder) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return 0;
    }
    return SetCurrentDirectoryW(system.text) ? 1 : 0;
}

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
