// File fixtures for end-to-end tests, with the ANSI functions of kernel32.
#include "tests/support/test_files.h"

#include <algorithm>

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

int isDotEntry(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

int removeTree(const std::string& path) {
    DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return 1;
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        return DeleteFileA(path.c_str()) ? 1 : 0;
    }
    // A linked folder is removed as the link; what it leads to is not ours to delete.
    if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        for (const std::string& name : listFolder(path)) removeTree(join(path, name));
    }
    return RemoveDirectoryA(path.c_str()) ? 1 : 0;
}

}  // namespace

std::string join(const std::string& path, const std::string& name) {
    if (!path.empty() && path.back() == '\\') return path + name;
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
    if (CreateDirectoryA(path.c_str(), nullptr)) return 1;
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) ? 1 : 0;
}

int writeFile(const std::string& path, const std::string& bytes) {
    ui::OwnedHandle file(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                     nullptr));
    if (file.get() == INVALID_HANDLE_VALUE) {
        file.release();
        return 0;
    }
    DWORD written = 0;
    if (!WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr)) return 0;
    return written == bytes.size() ? 1 : 0;
}

int readFile(const std::string& path, std::string& bytes) {
    ui::OwnedHandle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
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

int exists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES ? 1 : 0;
}

int placeProgram(const std::string& programPath, const std::string& folder, const std::string& fileName) {
    std::string target = join(folder, fileName);
    if (CreateHardLinkA(target.c_str(), programPath.c_str(), nullptr)) return 1;
    return CopyFileA(programPath.c_str(), target.c_str(), FALSE) ? 1 : 0;
}

std::vector<std::string> listFolder(const std::string& folder) {
    std::vector<std::string> names;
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
