// The real entries of a folder through the wide functions, and where ANSI paths lead.
#include "tests/support/real_entries.h"

#include <functional>

#include "common/windows_header.h"

namespace files {

// Converts names between UTF-8 and UTF-16, walks a folder tree with the wide functions, and asks
// Windows which entry an ANSI path reaches. The walk and the ANSI lookup both take an entry's
// identity from an open handle, as volume serial number and file index, so two spellings of a path
// can be compared by the entry behind them. Folders that cannot be searched add no entries, and an
// entry that cannot be opened is still listed.
std::wstring wide(const std::string& utf8Text) {
    // The length -1 makes the count include the ending zero: "ab" gives 3, the string is filled as
    // 3 units and cut to 2. On failure the count is 0, and the single placeholder unit is cut away
    // to leave an empty text.
    int units = MultiByteToWideChar(CP_UTF8, 0, utf8Text.c_str(), -1, nullptr, 0);
    std::wstring result(units > 0 ? size_t(units) : 1, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8Text.c_str(), -1, &result[0], units);
    result.resize(result.size() - 1);
    return result;
}

std::string utf8(const std::wstring& wideText) {
    int bytes = WideCharToMultiByte(CP_UTF8, 0, wideText.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string result(bytes > 0 ? size_t(bytes) : 1, '\0');
    WideCharToMultiByte(CP_UTF8, 0, wideText.c_str(), -1, &result[0], bytes, nullptr, nullptr);
    result.resize(result.size() - 1);
    return result;
}

namespace {

// Takes over the handle and closes it whether or not the query succeeds, so callers can pass the
// result of an open call directly. On failure it answers 0 and leaves identity unchanged.
int identityOf(HANDLE handle, EntryIdentity& identity) {
    if (handle == INVALID_HANDLE_VALUE) return 0;
    BY_HANDLE_FILE_INFORMATION info;
    BOOL ok = GetFileInformationByHandle(handle, &info);
    CloseHandle(handle);
    if (!ok) return 0;
    identity.volume = info.dwVolumeSerialNumber;
    // Widened before the shift, since shifting a 32-bit value by 32 is undefined. High 1 and low 2
    // give 0x100000002.
    identity.index = (uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return 1;
}

// Lets the open succeed beside programs that are writing or deleting the entry, as long as they
// share it too.
constexpr DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

}  // namespace

std::vector<RealEntry> realEntriesBelow(const std::string& folder) {
    std::vector<RealEntry> entries;
    // A named std::function, because the lambda has to call itself. It carries two paths: the full
    // wide one for Windows and the UTF-8 one relative to the starting folder for the result.
    std::function<void(const std::wstring&, const std::string&)> walk = [&](const std::wstring& at,
                                                                            const std::string& prefix) {
        WIN32_FIND_DATAW data;
        HANDLE search = FindFirstFileExW((at + L"\\*").c_str(), FindExInfoStandard, &data, FindExSearchNameMatch,
                                         nullptr, FIND_FIRST_EX_LARGE_FETCH);
        if (search == INVALID_HANDLE_VALUE) return;
        // Subfolders wait until the search is closed, so one search handle is open at a time
        // however deep the tree is. With a and b in a folder, the order is a, b, then a\x.
        std::vector<std::wstring> folders;
        do {
            std::wstring name = data.cFileName;
            // Following these two would walk the same folder again without end.
            if (name == L"." || name == L"..") continue;
            RealEntry entry;
            entry.path = prefix.empty() ? utf8(name) : prefix + "\\" + utf8(name);
            entry.shortName = utf8(data.cAlternateFileName);
            entry.folder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
            std::wstring path = at + L"\\" + name;
            // Windows opens a folder this way only with the backup flag. The answer is not used:
            // if the open fails, the entry keeps the identity it was created with.
            identityOf(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, shareAll, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_BACKUP_SEMANTICS, nullptr),
                       entry.identity);
            entries.push_back(entry);
            if (entry.folder) folders.push_back(name);
        } while (FindNextFileW(search, &data));
        FindClose(search);
        for (const std::wstring& name : folders) walk(at + L"\\" + name, prefix.empty() ? utf8(name) : prefix + "\\" + utf8(name));
    };
    walk(wide(folder), "");
    return entries;
}

// Needs both the attribute query and the open to succeed, and leaves identity untouched otherwise.
int entryReachedBy(const std::string& ansiPath, EntryIdentity& identity) {
    if (GetFileAttributesA(ansiPath.c_str()) == INVALID_FILE_ATTRIBUTES) return 0;
    return identityOf(CreateFileA(ansiPath.c_str(), FILE_READ_ATTRIBUTES, shareAll, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr),
                      identity);
}

// Counts whatever Windows returns, "." and ".." included when the pattern matches them. No match
// gives 0.
int entriesFoundBy(const std::string& ansiSearchText) {
    WIN32_FIND_DATAA data;
    HANDLE search = FindFirstFileA(ansiSearchText.c_str(), &data);
    if (search == INVALID_HANDLE_VALUE) return 0;
    int found = 0;
    do {
        ++found;
    } while (FindNextFileA(search, &data));
    FindClose(search);
    return found;
}

}  // namespace files
