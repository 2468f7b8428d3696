// One end-to-end test's program folder, and the Unix-side fixtures Win32 cannot make.
#include "tests/e2e/scanner_folder.h"

#include <gtest/gtest.h>

#include "scanner/core/hand_off.h"

ScannerFolder::~ScannerFolder() {
    for (ui::Process& process : started_) {
        ui::endDescendants(process.id);
        DWORD exitCode = 0;
        if (!ui::waitForExit(process, 0, exitCode)) ui::killProcess(process);
    }
}

int ScannerFolder::prepare(const std::string& name) {
    if (!files::makeFreshFolder(name, folder_)) return 0;
    if (!files::placeProgram(files::builtProgram("mavrelScan.exe"), folder_, "mavrelScan.exe")) return 0;
    return files::makeFolder(at("data"));
}

// left() is what remains for the last name after one more backslash. Each folder takes 101
// characters, and the loop stops while at least one 'n' still fits. With at(first) 50 long,
// fullLength 300 and a leaf of 5, left goes 249, 148, 47; then 42 'n' and the leaf make 252 + 1 +
// 47 = 300. fullLength must leave room for the leaf, since the subtraction is unsigned.
std::string ScannerFolder::deepRelative(const std::string& first, size_t fullLength, const std::string& leaf) const {
    std::string relative = first;
    auto left = [&] { return fullLength - at(relative).size() - 1; };
    while (left() > leaf.size() + 101) relative += "\\" + std::string(100, 'd');
    return relative + "\\" + std::string(left() - leaf.size(), 'n') + leaf;
}

// The search starts behind the program folder's own part, and the last name has no backslash after
// it, so "data\path" makes only "data". Results of makeFolder are ignored, as a folder may already
// be there; writeFile's result decides.
int ScannerFolder::write(const std::string& relative, const std::string& bytes) {
    std::string path = at(relative);
    // Folders on the way are made first, so a test names only the files it needs.
    for (size_t slash = path.find('\\', folder_.size() + 1); slash != std::string::npos;
         slash = path.find('\\', slash + 1)) {
        files::makeFolder(path.substr(0, slash));
    }
    return files::writeFile(path, bytes);
}

int ScannerFolder::makeFolder(const std::string& relative) {
    std::string path = at(relative);
    for (size_t slash = path.find('\\', folder_.size() + 1); slash != std::string::npos;
         slash = path.find('\\', slash + 1)) {
        files::makeFolder(path.substr(0, slash));
    }
    return files::makeFolder(path);
}

// An empty file gives "", so the marker tells it from a file that could not be read.
std::string ScannerFolder::read(const std::string& relative) const {
    std::string bytes;
    if (!files::readFile(at(relative), bytes)) return "(missing)";
    return bytes;
}

int ScannerFolder::exists(const std::string& relative) const { return files::exists(at(relative)); }

std::vector<std::string> ScannerFolder::savedSettings() const {
    std::vector<std::string> keys;
    bool inGeneral = false;
    for (const std::string& line : crlfLines(read("mavrelScan.ini"))) {
        if (!line.empty() && line[0] == '[') {
            // Any other section header ends the collecting, so keys of a user's own section are
            // left out.
            inGeneral = line == "[GENERAL]";
        } else if (inGeneral && line.find('=') != std::string::npos) {
            keys.push_back(line);
        }
    }
    return keys;
}

std::string ScannerFolder::saved(const std::string& key) const {
    for (const std::string& line : savedSettings()) {
        // Comparing with the "=" included keeps "Hash" from matching "HashSize=9973". The first
        // match wins, and a key with no value gives "" rather than "(absent)".
        if (line.compare(0, key.size() + 1, key + "=") == 0) return line.substr(key.size() + 1);
    }
    return "(absent)";
}

HeldProcessors::HeldProcessors(unsigned count) {
    DWORD_PTR system = 0;
    // On failure before_ stays 0, which tells the destructor there is nothing to restore.
    if (!GetProcessAffinityMask(GetCurrentProcess(), &before_, &system)) return;
    if (count == 0) {
        held_ = true;
        return;
    }
    DWORD_PTR mask = 0;
    unsigned found = 0;
    // Takes the lowest processors the system has, which need not be adjacent: system mask 1101
    // with count 2 gives 0101.
    for (unsigned bit = 0; bit < sizeof(DWORD_PTR) * 8 && found < count; ++bit) {
        if (system & (DWORD_PTR(1) << bit)) {
            mask |= DWORD_PTR(1) << bit;
            ++found;
        }
    }
    // With too few processors found, the affinity is left alone and held() is false.
    held_ = found == count && SetProcessAffinityMask(GetCurrentProcess(), mask);
}

HeldProcessors::~HeldProcessors() {
    if (before_) SetProcessAffinityMask(GetCurrentProcess(), before_);
}

ui::Process& ScannerFolder::start(const std::string& tail) {
    std::string exe = at("mavrelScan.exe");
    started_.emplace_back();
    ui::startProcess(exe, ui::commandLineFor(exe, tail), folder_, started_.back());
    return started_.back();
}

// finished stays 0 both when the process could not start and when it ran out of time.
ScanResult ScannerFolder::run(const std::string& tail) {
    ScanResult result;
    ui::Process& process = start(tail);
    if (!process.id) return result;
    result.finished = ui::waitForExit(process, scannerTimeoutMs, result.exitCode);
    if (!result.finished) ui::killProcess(process);
    return result;
}

// Runs the scanner with this thread as its debugger; debug events go only to the thread that
// created the process, so the loop has to stay here.
ScanResult ScannerFolder::runCapturingDebugOutput(const std::string& tail) {
    ScanResult result;
    std::string exe = at("mavrelScan.exe");
    std::string commandLine = ui::commandLineFor(exe, tail);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started = {};
    if (!CreateProcessA(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                        DEBUG_ONLY_THIS_PROCESS | DETACHED_PROCESS, nullptr, folder_.c_str(), &startup, &started))
        return result;
    CloseHandle(started.hThread);
    DWORD begin = GetTickCount();
    for (;;) {
        DEBUG_EVENT event;
        if (!WaitForDebugEvent(&event, 1000)) {
            if (GetTickCount() - begin > scannerTimeoutMs) {
                TerminateProcess(started.hProcess, 1);
                break;
            }
            continue;
        }
        // Only ANSI strings are collected; wide ones are passed over.
        if (event.dwDebugEventCode == OUTPUT_DEBUG_STRING_EVENT && !event.u.DebugString.fUnicode) {
            std::string text(event.u.DebugString.nDebugStringLength, '\0');
            SIZE_T read = 0;
            // The text lies in the scanner's memory, so it is copied while the scanner is stopped,
            // before ContinueDebugEvent.
            ReadProcessMemory(started.hProcess, event.u.DebugString.lpDebugStringData, text.data(), text.size(), &read);
            text.resize(read);
            // The length counts the terminating zero.
            if (!text.empty() && text.back() == '\0') text.pop_back();
            result.debugLines.push_back(text);
        } else if (event.dwDebugEventCode == CREATE_PROCESS_DEBUG_EVENT) {
            // The debugger owns the file handle that comes with this event, and with each DLL
            // load, and must close it.
            if (event.u.CreateProcessInfo.hFile) CloseHandle(event.u.CreateProcessInfo.hFile);
        } else if (event.dwDebugEventCode == LOAD_DLL_DEBUG_EVENT) {
            if (event.u.LoadDll.hFile) CloseHandle(event.u.LoadDll.hFile);
        }
        bool exited = event.dwDebugEventCode == EXIT_PROCESS_DEBUG_EVENT;
        if (exited) result.exitCode = event.u.ExitProcess.dwExitCode;
        // Exceptions go back to the scanner's own handlers. The exit event must be continued too,
        // or the process cannot finish ending.
        ContinueDebugEvent(event.dwProcessId, event.dwThreadId,
                           event.dwDebugEventCode == EXCEPTION_DEBUG_EVENT ? DBG_EXCEPTION_NOT_HANDLED : DBG_CONTINUE);
        if (exited) {
            result.finished = 1;
            break;
        }
    }
    WaitForSingleObject(started.hProcess, scannerTimeoutMs);
    CloseHandle(started.hProcess);
    return result;
}

int ScannerFolder::startStandIn(const std::string& arguments) {
    if (!files::placeProgram(files::builtProgram("mavrel.exe"), folder_, "mavrel.exe")) return 0;
    std::string exe = at("mavrel.exe");
    started_.emplace_back();
    ui::Process& process = started_.back();
    // The space parts the arguments from the quoted program path.
    if (!ui::startProcess(exe, ui::commandLineFor(exe, arguments.empty() ? "" : " " + arguments), folder_, process))
        return 0;
    HWND window = nullptr;
    return ui::waitForWindow(process.id, mainWindowClass, ui::defaultTimeoutMs, window);
}

int ScannerFolder::waitForLogLine(const std::string& text) const {
    return ui::waitUntil([&] {
        for (const std::string& line : standInLog()) {
            if (line.compare(0, text.size(), text) == 0) return 1;
        }
        return 0;
    });
}

// letter must be a capital: 'X' becomes the link name "x:" in the prefix's dosdevices folder,
// where Wine looks for its drives. A length of 0 means WINEPREFIX is unset, and one of sizeof
// prefix or more that it did not fit.
int mapDriveLetter(char letter, const std::string& folder) {
    char prefix[MAX_PATH];
    DWORD length = GetEnvironmentVariableA("WINEPREFIX", prefix, sizeof prefix);
    if (length == 0 || length >= sizeof prefix) return 0;
    char drive[2] = {char(letter - 'A' + 'a'), '\0'};
    if (!files::makeUnixSymlink(std::string(prefix) + "/dosdevices/" + drive + ":", folder)) return 0;
    std::string root = std::string(1, letter) + ":\\";
    return ui::waitUntil([&] { return GetFileAttributesA(root.c_str()) != INVALID_FILE_ATTRIBUTES ? 1 : 0; });
}

