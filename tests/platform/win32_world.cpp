// The contract's world over the Win32 layer: a fresh folder per test below the system's
// temporary folder, laid out and read back with kernel32 directly.
#include <cstdlib>
#include <string>
#include <vector>

#include "common/windows_header.h"
#include "scanner/core/platform.h"
#include "scanner/platform/win32_platform.h"
#include "tests/platform/platform_world.h"
#include "tests/platform/windows_path_rule.h"
#include "tests/support/current_test.h"
#include "tests/support/real_entries.h"
#include "tests/support/test_files.h"

namespace {

uint64_t steps(const FILETIME& time) { return (uint64_t(time.dwHighDateTime) << 32) | time.dwLowDateTime; }

// Removes a world's folder. Paths are joined with "\" whatever their last byte: a name such as
// 0x95 0x5C ends in a second byte, not in a separator, which files::join does not know.
void removeWorld(const std::string& folder) {
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &entry);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            std::string name = entry.cFileName;
            if (name == "." || name == "..") continue;
            std::string path = folder + "\\" + name;
            if (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
                // Never through a link: what it leads to is removed where it lies.
                files::removeFolderLink(path);
            } else if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                removeWorld(path);
            } else {
                SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileA(path.c_str());
            }
        } while (FindNextFileA(search, &entry));
        FindClose(search);
    }
    RemoveDirectoryA(folder.c_str());
}

// OutputDebugStringA raises an exception that a debugger would take; a vectored handler sees it
// first, so that a test can read the lines its own process writes.
std::vector<std::string>* capturedLines = nullptr;

LONG CALLBACK captureDebugOutput(EXCEPTION_POINTERS* pointers) {
    const EXCEPTION_RECORD& record = *pointers->ExceptionRecord;
    if (record.ExceptionCode == DBG_PRINTEXCEPTION_C && record.NumberParameters >= 2 && capturedLines)
        capturedLines->push_back(reinterpret_cast<const char*>(record.ExceptionInformation[1]));
    return EXCEPTION_CONTINUE_SEARCH;
}

// The folder is named after the test. A test that fails leaves it for a look; one that passes
// removes it, so that files::makeFreshFolder never has to clear names it cannot join.
class Win32World final : public PlatformWorld {
public:
    Win32World() {
        // The layer is held to Windows' rule for plain paths, which Wine does not keep.
        imposeWindowsPathRule();
        char folder[MAX_PATH];
        if (GetCurrentDirectoryA(MAX_PATH, folder) < MAX_PATH) startFolder_ = folder;
        if (!files::makeFreshFolder(currentTestName(), root_) || !files::listFolder(root_).empty()) root_.clear();
        capturedLines = &debugLines_;
        handler_ = AddVectoredExceptionHandler(1, captureDebugOutput);
    }

    // A test that made the world its current directory leaves no trace of it for the next test.
    ~Win32World() override {
        if (handler_) RemoveVectoredExceptionHandler(handler_);
        capturedLines = nullptr;
        if (!startFolder_.empty()) SetCurrentDirectoryA(startFolder_.c_str());
        if (!root_.empty() && !::testing::Test::HasFailure()) removeWorld(root_);
    }

    Platform& platform() override { return win32Platform(); }
    const std::string& root() override { return root_; }
    void makeFolder(const std::string& path) override { files::makeFolder(path); }
    void makeFile(const std::string& path, const std::string& bytes) override { files::writeFile(path, bytes); }

    bool makeFolderLink(const std::string& path, const std::string& target) override {
        return files::makeFolderSymlink(path, target) != 0;
    }

    bool readFile(const std::string& path, std::string& bytes) override { return files::readFile(path, bytes) != 0; }

    bool renameEntry(const std::string& from, const std::string& to) override {
        return MoveFileA(from.c_str(), to.c_str()) != 0;
    }
    bool removeEntry(const std::string& path) override {
        return DeleteFileA(path.c_str()) != 0 || RemoveDirectoryA(path.c_str()) != 0;
    }
    // A folder's times can be set only through a handle opened with backup semantics.
    bool setFolderTime(const std::string& path, uint64_t lastWriteTime) override {
        HANDLE folder = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (folder == INVALID_HANDLE_VALUE) return false;
        FILETIME time{DWORD(lastWriteTime), DWORD(lastWriteTime >> 32)};
        BOOL set = SetFileTime(folder, nullptr, nullptr, &time);
        CloseHandle(folder);
        return set != 0;
    }
    // File times come from a clock that may step only every few milliseconds; 50 ms is more
    // than any such step.
    void passTime() override {
        FILETIME start, now;
        GetSystemTimeAsFileTime(&start);
        const uint64_t until = steps(start) + 50 * 10000;
        do {
            Sleep(1);
            GetSystemTimeAsFileTime(&now);
        } while (steps(now) < until);
    }

    // Made on the Unix side before the tests start (make_foreign_names.sh); CTest names it.
    std::string foreignNamesFolder() override {
        const char* folder = std::getenv("MAVREL_FOREIGN_NAMES");
        if (!folder || GetFileAttributesA(folder) == INVALID_FILE_ATTRIBUTES) return "";
        return folder;
    }

    std::vector<RealEntry> realEntriesBelow(const std::string& folder) override {
        return files::realEntriesBelow(folder);
    }

    bool entryReachedBy(const std::string& path, EntryIdentity& identity) override {
        return files::entryReachedBy(path, identity) != 0;
    }

    int entriesFoundBy(const std::string& searchText) override { return files::entriesFoundBy(searchText); }

    std::vector<std::string> debugLines() override { return debugLines_; }

private:
    std::vector<std::string> debugLines_;
    void* handler_ = nullptr;
    std::string startFolder_;
    std::string root_;
};

}  // namespace

std::unique_ptr<PlatformWorld> makeWin32World() { return std::make_unique<Win32World>(); }
