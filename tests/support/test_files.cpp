// File fixtures for end-to-end tests, with the ANSI functions of kernel32.
#include "tests/support/test_files.h"

#include <algorithm>
#include <cstdlib>

#include "tests/support/ui_driver.h"

namespace files {

namespace {

// Closes a directory search, which FindClose ends and CloseHandle cannot.
class OwnedSearch {
public:
    explicit OwnedSearch(HANDLE search) : search_(search) {}
    OwnedSearch(const OwnedSearch&) = delete;
    OwnedSearch& operator=(const OwnedSearch&) = delete;
    ~OwnedSearch() {
        if (search_ != INVALID_HANDLE_VALUE) FindClose(search_);
    }
    HANDLE get() const { return search_; }

private:
    HANDLE search_;
};

// The ANSI functions end at 259 characters. A longer path goes to the wide ones, made full and
// behind "\\?\"; a shorter one keeps the ANSI functions, whose spelling of names the fixtures of
// foreign names rely on.
constexpr size_t longestAnsiPath = 240;

bool isLong(const std::string& path) { return path.size() > longestAnsiPath; }

std::wstring longFormOf(const std::string& path) {
    wchar_t wide[4 * MAX_PATH];
    wchar_t full[4 * MAX_PATH];
    if (!MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide, 4 * MAX_PATH)) return L"";
    DWORD length = GetFullPathNameW(wide, 4 * MAX_PATH, full, nullptr);
    if (length == 0 || length >= 4 * MAX_PATH) return L"";
    return std::wstring(L"\\\\?\\") + full;
}

std::string ansiOf(const wchar_t* wide) {
    char text[4 * MAX_PATH];
    return WideCharToMultiByte(CP_ACP, 0, wide, -1, text, sizeof text, nullptr, nullptr) ? text : "";
}

DWORD attributesOf(const std::string& path) {
    return isLong(path) ? GetFileAttributesW(longFormOf(path).c_str()) : GetFileAttributesA(path.c_str());
}

HANDLE createFile(const std::string& path, DWORD access, DWORD share, DWORD disposition) {
    if (isLong(path))
        return CreateFileW(longFormOf(path).c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    return CreateFileA(path.c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

int isDotEntry(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// The attributes of path as its folder's listing gives them: that also sees a link whose target
// is gone, which GetFileAttributesA does not. INVALID_FILE_ATTRIBUTES when there is no entry.
DWORD listedAttributes(const std::string& path) {
    WIN32_FIND_DATAA entry;
    OwnedSearch search(FindFirstFileA(path.c_str(), &entry));
    return search.get() == INVALID_HANDLE_VALUE ? INVALID_FILE_ATTRIBUTES : entry.dwFileAttributes;
}

}  // namespace

int removeTree(const std::string& path) {
    if (isLong(path)) {
        std::string unixPath = unixPathOf(path);
        if (unixPath.empty() || unixPath == "/" || !runUnixCommand("rm -rf " + shellQuoted(unixPath))) return 0;
        return attributesOf(path) == INVALID_FILE_ATTRIBUTES;
    }
    DWORD attributes = listedAttributes(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) return GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES;
    // A link is removed as the link; what it leads to is not ours to delete.
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return removeFolderLink(path);
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        return DeleteFileA(path.c_str()) || removeFolderLink(path) ? 1 : 0;
    }
    for (const std::string& name : listFolder(path)) removeTree(join(path, name));
    if (RemoveDirectoryA(path.c_str())) return 1;
    // Wine lists no link whose target is gone, yet the folder holding one is not empty; rm removes
    // such links without following any.
    // The same goes for a tree deeper than the ANSI functions reach.
    std::string unixPath = unixPathOf(path);
    if (unixPath.empty() || unixPath == "/" || !runUnixCommand("rm -rf " + shellQuoted(unixPath))) return 0;
    return GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES;
}

std::string shellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

int runUnixCommand(const std::string& command, DWORD timeoutMs) {
    // Wine starts a Unix program without a process handle that can be waited on (the wait fails at
    // once), so the command leaves its exit status in a marker file and the wait is for that file.
    char temporary[MAX_PATH];
    DWORD length = GetTempPathA(sizeof temporary, temporary);
    if (length == 0 || length >= sizeof temporary) return 0;
    static int serial = 0;
    std::string markerName = "unix-command-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++serial);
    std::string marker = join(temporary, markerName);
    DeleteFileA(marker.c_str());
    std::string unixFolder = unixPathOf(temporary);
    if (unixFolder.empty()) return 0;
    std::string unixMarker = unixFolder + "/" + markerName;
    // The status is written beside the marker and moved in place, so that a marker that is there
    // is complete. Wine splits a Unix program's command line by the Windows rules: double quotes
    // group, so the command itself must hold none.
    std::string commandLine = "sh -c \"" + command + "; echo $? > " + shellQuoted(unixMarker + ".part") + " && mv " +
                              shellQuoted(unixMarker + ".part") + " " + shellQuoted(unixMarker) + "\"";
    ui::Process process;
    if (!ui::startProcess("Z:\\bin\\sh", commandLine, "", process)) return 0;
    std::string status;
    int ended = ui::waitUntil([&] { return readFile(marker, status) && !status.empty() ? 1 : 0; }, timeoutMs);
    DeleteFileA(marker.c_str());
    return ended && std::atoi(status.c_str()) == 0 ? 1 : 0;
}

std::string unixPathOf(const std::string& windowsPath) {
    using ToUnix = char*(CDECL*)(const WCHAR*);
    auto toUnix = reinterpret_cast<ToUnix>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
    if (!toUnix) return "";
    WCHAR wide[MAX_PATH * 2];
    if (!MultiByteToWideChar(CP_ACP, 0, windowsPath.c_str(), -1, wide, MAX_PATH * 2)) return "";
    char* unixPath = toUnix(wide);
    if (!unixPath) return "";
    std::string result = unixPath;
    HeapFree(GetProcessHeap(), 0, unixPath);
    return result;
}

int makeFolderSymlink(const std::string& linkPath, const std::string& targetPath) {
    std::string target = unixPathOf(targetPath);
    size_t slash = linkPath.rfind('\\');
    std::string linkFolder = unixPathOf(linkPath.substr(0, slash));
    if (target.empty() || linkFolder.empty()) return 0;
    if (!runUnixCommand("ln -sfn " + shellQuoted(target) + " " + shellQuoted(linkFolder + "/" + linkPath.substr(slash + 1))))
        return 0;
    return ui::waitUntil([&] { return exists(linkPath); });
}

int makeUnixSymlink(const std::string& unixLink, const std::string& windowsTarget) {
    std::string target = unixPathOf(windowsTarget);
    if (target.empty()) return 0;
    return runUnixCommand("ln -sfn " + shellQuoted(target) + " " + shellQuoted(unixLink));
}

int removeFolderLink(const std::string& path) {
    if (RemoveDirectoryA(path.c_str()) || DeleteFileA(path.c_str())) return 1;
    // Wine 8 removes a Unix link to a folder neither as a folder nor as a file.
    std::string link = unixPathOf(path);
    if (link.empty() || !runUnixCommand("rm -f " + shellQuoted(link))) return 0;
    return ui::waitUntil([&] { return listedAttributes(path) == INVALID_FILE_ATTRIBUTES ? 1 : 0; });
}

std::string join(const std::string& path, const std::string& name) {
    // The last character, not the last byte, decides: 0x5C may be the second byte of a code
    // page 932 character such as the bytes 0x95 0x5C.
    if (!path.empty() && *CharPrevA(path.c_str(), path.c_str() + path.size()) == '\\') return path + name;
    return path + "\\" + name;
}

std::string builtProgram(const std::string& fileName) {
    char self[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, self, sizeof self);
    if (length == 0 || length >= sizeof self) return fileName;
    PathRemoveFileSpecA(self);
    return join(self, fileName);
}

int makeFreshFolder(const std::string& name, std::string& folder) {
    char temporary[MAX_PATH];
    DWORD length = GetTempPathA(sizeof temporary, temporary);
    if (length == 0 || length >= sizeof temporary) return 0;
    std::string root = join(temporary, "mavrel-tests");
    makeFolder(root);
    folder = join(root, name);
    if (!removeTree(folder)) return 0;
    return makeFolder(folder);
}

int makeFolder(const std::string& path) {
    if (isLong(path) ? CreateDirectoryW(longFormOf(path).c_str(), nullptr) : CreateDirectoryA(path.c_str(), nullptr))
        return 1;
    DWORD attributes = attributesOf(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) ? 1 : 0;
}

int writeFile(const std::string& path, const std::string& bytes) {
    ui::OwnedHandle file(createFile(path, GENERIC_WRITE, 0, CREATE_ALWAYS));
    if (file.get() == INVALID_HANDLE_VALUE) {
        file.release();
        return 0;
    }
    DWORD written = 0;
    if (!WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr)) return 0;
    return written == bytes.size() ? 1 : 0;
}

int readFile(const std::string& path, std::string& bytes) {
    ui::OwnedHandle file(
        createFile(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING));
    if (file.get() == INVALID_HANDLE_VALUE) {
        file.release();
        return 0;
    }
    bytes.clear();
    char chunk[4096];
    DWORD got = 0;
    while (ReadFile(file.get(), chunk, sizeof chunk, &got, nullptr) && got > 0) bytes.append(chunk, got);
    return 1;
}

int exists(const std::string& path) { return attributesOf(path) != INVALID_FILE_ATTRIBUTES ? 1 : 0; }

int isFolder(const std::string& path) {
    DWORD attributes = attributesOf(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) ? 1 : 0;
}

int placeProgram(const std::string& programPath, const std::string& folder, const std::string& fileName) {
    std::string target = join(folder, fileName);
    if (isLong(target)) {
        const std::wstring from = longFormOf(programPath), to = longFormOf(target);
        return CreateHardLinkW(to.c_str(), from.c_str(), nullptr) || CopyFileW(from.c_str(), to.c_str(), FALSE) ? 1 : 0;
    }
    if (CreateHardLinkA(target.c_str(), programPath.c_str(), nullptr)) return 1;
    return CopyFileA(programPath.c_str(), target.c_str(), FALSE) ? 1 : 0;
}

std::vector<std::string> listFolder(const std::string& folder) {
    std::vector<std::string> names;
    if (isLong(folder)) {
        WIN32_FIND_DATAW wideEntry;
        HANDLE wideSearch = FindFirstFileW((longFormOf(folder) + L"\\*").c_str(), &wideEntry);
        if (wideSearch == INVALID_HANDLE_VALUE) return names;
        do {
            std::string name = ansiOf(wideEntry.cFileName);
            if (!isDotEntry(name.c_str())) names.push_back(name);
        } while (FindNextFileW(wideSearch, &wideEntry));
        FindClose(wideSearch);
        std::sort(names.begin(), names.end());
        return names;
    }
    WIN32_FIND_DATAA entry;
    OwnedSearch search(FindFirstFileA(join(folder, "*").c_str(), &entry));
    if (search.get() == INVALID_HANDLE_VALUE) return names;
    do {
        if (!isDotEntry(entry.cFileName)) names.push_back(entry.cFileName);
    } while (FindNextFileA(search.get(), &entry));
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace files
