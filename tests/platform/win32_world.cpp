// The contract's world over the Win32 layer: a fresh folder below the system's temporary
// folder, laid out and read back with kernel32 directly, and removed again afterwards.
#include <string>
#include <vector>

#include "scanner/core/platform.h"
#include "scanner/platform/win32_platform.h"
#include "scanner/platform/windows_header.h"
#include "tests/platform/platform_world.h"

namespace {

// Wine's own export that names the Unix file behind a Windows path; the links of a world are
// Unix symbolic links, which only a Unix program can make.
using UnixFileName = char*(__cdecl*)(const WCHAR* path);

std::string unixFileName(const std::string& path) {
    auto convert = reinterpret_cast<UnixFileName>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32"), "wine_get_unix_file_name")));
    if (!convert) return "";
    WCHAR wide[MAX_PATH * 2];
    if (!MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide, MAX_PATH * 2)) return "";
    char* name = convert(wide);
    if (!name) return "";
    std::string result = name;
    HeapFree(GetProcessHeap(), 0, name);
    return result;
}

// Starts a Unix program through Wine and waits until done() holds. The process handle of a Unix
// program may signal before the program has finished, so the effect itself is awaited.
template <typename Done>
bool runUnix(const char* program, std::string commandLine, Done done) {
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    std::vector<char> line(commandLine.begin(), commandLine.end());
    line.push_back('\0');
    if (!CreateProcessA(program, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return false;
    WaitForSingleObject(process.hProcess, 30000);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    for (DWORD start = GetTickCount(); GetTickCount() - start < 30000; Sleep(5)) {
        if (done()) return true;
    }
    return done();
}

bool exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

void removeTree(const std::string& folder) {
    WIN32_FIND_DATAA data;
    HANDLE search = FindFirstFileA((folder + "\\*.*").c_str(), &data);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            std::string name = data.cFileName;
            if (name == "." || name == "..") continue;
            std::string path = folder + "\\" + name;
            if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
                // Never descend through a link: its target may lie outside the world.
                if (!RemoveDirectoryA(path.c_str())) DeleteFileA(path.c_str());
            } else if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                removeTree(path);
            } else {
                SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileA(path.c_str());
            }
        } while (FindNextFileA(search, &data));
        FindClose(search);
    }
    RemoveDirectoryA(folder.c_str());
}

class Win32World final : public PlatformWorld {
public:
    Win32World() {
        char folder[MAX_PATH];
        GetCurrentDirectoryA(MAX_PATH, folder);
        startFolder_ = folder;
        char temporary[MAX_PATH];
        char name[MAX_PATH];
        // A unique file name, turned into a folder of that name.
        if (GetTempPathA(MAX_PATH, temporary) && GetTempFileNameA(temporary, "mvc", 0, name)) {
            DeleteFileA(name);
            if (CreateDirectoryA(name, nullptr)) root_ = name;
        }
    }

    ~Win32World() override {
        // The test may have made the world its current directory, which would keep it in use.
        SetCurrentDirectoryA(startFolder_.c_str());
        for (const std::string& link : links_) {
            runUnix("Z:\\bin\\rm", "rm -f \"" + unixFileName(link) + "\"", [&] { return !exists(link); });
        }
        if (!root_.empty()) removeTree(root_);
    }

    Platform& platform() override { return win32Platform(); }
    const std::string& root() override { return root_; }

    void makeFolder(const std::string& path) override { CreateDirectoryA(path.c_str(), nullptr); }

    void makeFile(const std::string& path, const std::string& bytes) override {
        HANDLE file =
            CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) return;
        DWORD written = 0;
        WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr);
        CloseHandle(file);
    }

    bool makeFolderLink(const std::string& path, const std::string& target) override {
        std::string unixTarget = unixFileName(target), unixLink = unixFileName(path);
        if (unixTarget.empty() || unixLink.empty()) return false;
        links_.push_back(path);
        return runUnix("Z:\\bin\\ln", "ln -s \"" + unixTarget + "\" \"" + unixLink + "\"",
                       [&] { return exists(path); });
    }

    bool readFile(const std::string& path, std::string& bytes) override {
        HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) return false;
        bytes.clear();
        char buffer[4096];
        DWORD read = 0;
        while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0) bytes.append(buffer, read);
        CloseHandle(file);
        return true;
    }

private:
    std::string startFolder_;
    std::string root_;
    std::vector<std::string> links_;
};

}  // namespace

std::unique_ptr<PlatformWorld> makeWin32World() { return std::make_unique<Win32World>(); }
