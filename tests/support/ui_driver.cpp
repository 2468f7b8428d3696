// Drives Windows programs from end-to-end tests with the ANSI functions of kernel32 and user32.
#include "tests/support/ui_driver.h"

#include <algorithm>
#include <cstring>

// Process snapshots, with which the tests follow the processes a program starts; after
// <windows.h>, which the driver's header brings.
#include <tlhelp32.h>

namespace ui {

namespace {

// A window that does not answer in this time is hung; a test must not hang with it.
constexpr UINT sendTimeoutMs = 5000;

// A failed query, as for a window that has gone, gives length 0 and so an empty string; the buffer
// is not read then.
std::string classNameOf(HWND window) {
    char name[256];
    int length = GetClassNameA(window, name, sizeof name);
    return std::string(name, length > 0 ? length : 0);
}

// The request and the answer of one EnumWindows pass, handed to the callback as its LPARAM. A null
// className accepts windows of every class.
struct WindowSearch {
    DWORD processId;
    const char* className;
    std::vector<HWND> found;
};

// Compares the owning process first, so the class name is fetched only for windows of the wanted
// process. The class must match exactly, case included.
BOOL CALLBACK collectTopLevel(HWND window, LPARAM context) {
    auto* search = reinterpret_cast<WindowSearch*>(context);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == search->processId && (!search->className || classNameOf(window) == search->className)) {
        search->found.push_back(window);
    }
    // TRUE keeps the enumeration going; FALSE would end it at the first match and lose the later
    // windows.
    return TRUE;
}

std::vector<ProcessEntry> processSnapshot() {
    std::vector<ProcessEntry> entries;
    OwnedHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (snapshot.get() == INVALID_HANDLE_VALUE) {
        // A failed snapshot is INVALID_HANDLE_VALUE, not null. The destructor skips only null, so
        // the value is given up here before it would go to CloseHandle.
        snapshot.release();
        return entries;
    }
    PROCESSENTRY32 entry;
    // Process32First fails unless the size of the structure is set beforehand.
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32First(snapshot.get(), &entry); more; more = Process32Next(snapshot.get(), &entry)) {
        entries.push_back({entry.th32ProcessID, entry.th32ParentProcessID, entry.szExeFile});
    }
    return entries;
}

}  // namespace

// The handle held so far is closed before the new one is taken over, and release leaves other
// empty, so one handle never has two owners. Without the self check, an object assigned to itself
// would close the handle and then keep it.
OwnedHandle& OwnedHandle::operator=(OwnedHandle&& other) noexcept {
    if (this != &other) {
        if (handle_) CloseHandle(handle_);
        handle_ = other.release();
    }
    return *this;
}

OwnedHandle::~OwnedHandle() {
    if (handle_) CloseHandle(handle_);
}

// Hands the handle to the caller without closing it; the null left behind makes the destructor do
// nothing.
HANDLE OwnedHandle::release() {
    HANDLE handle = handle_;
    handle_ = nullptr;
    return handle;
}

// Polls about every 10 ms, testing at least once even with a timeout of 0. The timeout is looked
// at only between calls, so a slow condition can stretch the wait.
int waitUntil(const std::function<int()>& condition, DWORD timeoutMs) {
    DWORD start = GetTickCount();
    for (;;) {
        if (condition()) return 1;
        // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10
        // it gives 32 ms. The last test catches a condition that came true during the final sleep.
        if (GetTickCount() - start >= timeoutMs) return condition() ? 1 : 0;
        Sleep(10);
    }
}

// The quotes keep a path with spaces as one argument. tail is appended as it stands, so it must
// bring its own leading space: C:\a b.exe with " /x" becomes "C:\a b.exe" /x.
std::string commandLineFor(const std::string& exePath, const std::string& tail) {
    return "\"" + exePath + "\"" + tail;
}

int startProcess(const std::string& exePath, const std::string& commandLine, const std::string& workingFolder,
                 Process& process) {
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started = {};
    // CreateProcessA may write into the command line, so it gets a copy of its own.
    std::vector<char> line(commandLine.begin(), commandLine.end());
    line.push_back('\0');
    // An empty workingFolder is passed as null, which starts the program in the caller's current
    // folder. On failure process keeps its former contents.
    if (!CreateProcessA(exePath.c_str(), line.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr,
                        workingFolder.empty() ? nullptr : workingFolder.c_str(), &startup, &started)) {
        return 0;
    }
    CloseHandle(started.hThread);
    // The move assignment closes a handle that process still held from an earlier start. While the
    // new one is open, Windows does not give the id to another process.
    process.handle = OwnedHandle(started.hProcess);
    process.id = started.dwProcessId;
    return 1;
}

int startProcess(const std::wstring& exePath, const std::wstring& commandLine, const std::wstring& workingFolder,
                 Process& process) {
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started = {};
    // CreateProcessW may also change the command line in place, so it needs a writable, terminated
    // copy.
    std::vector<wchar_t> line(commandLine.begin(), commandLine.end());
    line.push_back(L'\0');
    if (!CreateProcessW(exePath.c_str(), line.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr,
                        workingFolder.empty() ? nullptr : workingFolder.c_str(), &startup, &started)) {
        return 0;
    }
    CloseHandle(started.hThread);
    process.handle = OwnedHandle(started.hProcess);
    process.id = started.dwProcessId;
    return 1;
}

// The exit code is asked for only after the wait has succeeded; before that, a running process
// would report STILL_ACTIVE (259) as its code. exitCode is left alone on a timeout.
int waitForExit(const Process& process, DWORD timeoutMs, DWORD& exitCode) {
    if (WaitForSingleObject(process.handle.get(), timeoutMs) != WAIT_OBJECT_0) return 0;
    return GetExitCodeProcess(process.handle.get(), &exitCode) ? 1 : 0;
}

int killProcess(const Process& process) {
    // The result is not needed: the call fails for a process that has already ended, and the wait
    // below then still reports success.
    TerminateProcess(process.handle.get(), 1);
    return WaitForSingleObject(process.handle.get(), defaultTimeoutMs) == WAIT_OBJECT_0 ? 1 : 0;
}

std::vector<ProcessEntry> descendantProcesses(DWORD rootId) {
    std::vector<ProcessEntry> all = processSnapshot();
    std::vector<ProcessEntry> descendants;
    std::vector<DWORD> parents{rootId};
    // Breadth first over the parent ids; a process is never its own ancestor, but an id of an
    // ended process may show up as a parent, so each process is taken once at most.
    for (size_t next = 0; next < parents.size(); ++next) {
        for (const ProcessEntry& entry : all) {
            if (entry.parentId != parents[next] || entry.id == rootId) continue;
            if (std::find(parents.begin(), parents.end(), entry.id) != parents.end()) continue;
            descendants.push_back(entry);
            parents.push_back(entry.id);
        }
    }
    return descendants;
}

// Goes through the breadth-first list backwards, so children end before their parents: 30 before
// 20. Counts the processes seen to end; one that can no longer be opened is passed over. The root
// itself is left running.
int endDescendants(DWORD rootId) {
    std::vector<ProcessEntry> descendants = descendantProcesses(rootId);
    int ended = 0;
    for (auto entry = descendants.rbegin(); entry != descendants.rend(); ++entry) {
        OwnedHandle process(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, entry->id));
        if (!process.get()) continue;
        TerminateProcess(process.get(), 1);
        if (WaitForSingleObject(process.get(), defaultTimeoutMs) == WAIT_OBJECT_0) ++ended;
    }
    return ended;
}

std::vector<HWND> topLevelWindows(DWORD processId, const char* className) {
    WindowSearch search{processId, className, {}};
    // EnumWindows returns only after the last callback, so a search on the stack lives long
    // enough.
    EnumWindows(collectTopLevel, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Takes the first visible match of each fresh enumeration, as a window may exist before it is
// shown. window is set only on success.
int waitForWindow(DWORD processId, const char* className, DWORD timeoutMs, HWND& window) {
    return waitUntil(
        [&] {
            for (HWND candidate : topLevelWindows(processId, className)) {
                if (IsWindowVisible(candidate)) {
                    window = candidate;
                    return 1;
                }
            }
            return 0;
        },
        timeoutMs);
}

std::string windowText(HWND window) {
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutA(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, sendTimeoutMs, &length)) return {};
    // Across processes the text travels as UTF-16 and comes back in the ANSI code page, where a
    // character may take two bytes; the room for twice the length keeps it from being cut. The
    // text may also change between the two messages (a progress text grows from empty to a full
    // line), so the room never falls below what any of our windows shows.
    constexpr DWORD_PTR leastRoom = 4096;
    // A length of 10 asks for 22 bytes and gets 4096; a length of 3000 gets 6002.
    std::vector<char> text(2 * length + 2 > leastRoom ? 2 * length + 2 : leastRoom, '\0');
    DWORD_PTR copied = 0;
    if (!SendMessageTimeoutA(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()), SMTO_ABORTIFHUNG,
                             sendTimeoutMs, &copied)) {
        return {};
    }
    // The text ends at the first zero byte, not at the count the window returned. An empty result
    // means either no text or no answer in time.
    return std::string(text.data(), strnlen(text.data(), text.size()));
}

int setWindowText(HWND window, const std::string& text) {
    DWORD_PTR result = 0;
    return SendMessageTimeoutA(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()), SMTO_ABORTIFHUNG,
                               sendTimeoutMs, &result)
               ? 1
               : 0;
}

// Lists direct children only, in Z order, with rectangles in screen coordinates. Reading the text
// sends messages, so the owner of the window must be pumping them.
std::vector<ControlInfo> childControls(HWND parent) {
    std::vector<ControlInfo> controls;
    for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        ControlInfo control;
        control.window = child;
        control.id = GetDlgCtrlID(child);
        control.className = classNameOf(child);
        control.text = windowText(child);
        control.style = static_cast<DWORD>(GetWindowLongA(child, GWL_STYLE));
        control.exStyle = static_cast<DWORD>(GetWindowLongA(child, GWL_EXSTYLE));
        GetWindowRect(child, &control.rect);
        controls.push_back(control);
    }
    return controls;
}

int readMessageBox(HWND box, MessageBoxParts& parts) {
    parts = MessageBoxParts();
    std::vector<ControlInfo> controls = childControls(box);
    int hasText = 0;
    // These point into controls, which must not change until the ids have been copied out.
    std::vector<const ControlInfo*> buttons;
    for (const ControlInfo& control : controls) {
        if (control.className == "Static" && control.id == messageBoxTextId) {
            parts.text = control.text;
            hasText = 1;
        } else if (control.className == "Static" && (control.style & SS_TYPEMASK) == SS_ICON) {
            LRESULT icon = 0;
            // The style alone is not enough: the control counts as an icon only when it answers
            // with a non-null handle.
            if (sendMessage(control.window, STM_GETICON, 0, 0, icon) && icon) parts.hasIcon = 1;
        } else if (control.className == "Button" && (control.style & WS_VISIBLE)) {
            buttons.push_back(&control);
        }
    }
    // A box without the text control is not taken for a message box; it may not be fully built
    // yet, so callers can poll.
    if (!hasText) return 0;
    // Left to right as on screen, whatever the Z order: buttons at 200 and 100 are reported as
    // 100, 200.
    std::stable_sort(buttons.begin(), buttons.end(),
                     [](const ControlInfo* a, const ControlInfo* b) { return a->rect.left < b->rect.left; });
    for (const ControlInfo* button : buttons) parts.buttons.push_back(button->id);
    parts.owner = GetWindow(box, GW_OWNER);
    parts.caption = windowText(box);
    return 1;
}

// Posts the notification a real click would cause, with the button's handle in lParam. Posting
// returns at once, even if the dialog's handler then opens another modal window; 1 means queued,
// not handled.
int pressButton(HWND dialog, int buttonId) {
    HWND button = GetDlgItem(dialog, buttonId);
    if (!button) return 0;
    return postMessage(dialog, WM_COMMAND, MAKEWPARAM(buttonId, BN_CLICKED), reinterpret_cast<LPARAM>(button));
}

int readProgress(HWND bar, ProgressState& state) {
    LRESULT position = 0, low = 0, high = 0, step = 0;
    // With a null range record PBM_GETRANGE answers one limit: the low one when wParam is TRUE.
    if (!sendMessage(bar, PBM_GETPOS, 0, 0, position) || !sendMessage(bar, PBM_GETRANGE, TRUE, 0, low) ||
        !sendMessage(bar, PBM_GETRANGE, FALSE, 0, high) || !sendMessage(bar, PBM_GETSTEP, 0, 0, step)) {
        return 0;
    }
    // state is filled only after all four answers are in, so a failure never leaves it half
    // updated.
    state.position = static_cast<int>(position);
    state.low = static_cast<int>(low);
    state.high = static_cast<int>(high);
    state.step = static_cast<int>(step);
    return 1;
}

int readWindowFrame(HWND window, WindowFrame& frame) {
    if (!IsWindow(window) || !GetWindowRect(window, &frame.rect)) return 0;
    frame.style = static_cast<DWORD>(GetWindowLongA(window, GWL_STYLE));
    frame.exStyle = static_cast<DWORD>(GetWindowLongA(window, GWL_EXSTYLE));
    frame.topmost = (frame.exStyle & WS_EX_TOPMOST) ? 1 : 0;
    return 1;
}

// The return value tells whether the window answered, apart from result, because 0 can be a valid
// answer. result is untouched on failure.
int sendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    DWORD_PTR answer = 0;
    if (!SendMessageTimeoutA(window, message, wParam, lParam, SMTO_ABORTIFHUNG, sendTimeoutMs, &answer)) return 0;
    result = static_cast<LRESULT>(answer);
    return 1;
}

int postMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return PostMessageA(window, message, wParam, lParam) ? 1 : 0;
}

}  // namespace ui
