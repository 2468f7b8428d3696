// Drives Windows programs from end-to-end tests: starts and ends their processes, finds their
// windows and reads what a user would see in them, byte for byte in the ANSI code page.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "common/windows_header.h"

namespace ui {

// Owns one kernel handle and closes it; move-only, so an early return in a test cannot leak it.
class OwnedHandle {
public:
    OwnedHandle() = default;
    explicit OwnedHandle(HANDLE handle) : handle_(handle) {}
    OwnedHandle(OwnedHandle&& other) noexcept : handle_(other.release()) {}
    OwnedHandle& operator=(OwnedHandle&& other) noexcept;
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;
    ~OwnedHandle();

    HANDLE get() const { return handle_; }
    HANDLE release();

private:
    HANDLE handle_ = nullptr;
};

// A started program. Holding its handle keeps its process id from being given to another
// process, so the processes it started can still be told by their parent id after it ended.
struct Process {
    OwnedHandle handle;
    DWORD id = 0;
};

// Long enough for a cold Wine start under load; a wait that needs it has failed anyway.
constexpr DWORD defaultTimeoutMs = 30000;

// Waits until condition answers nonzero, asking every 10 ms. 1 when it did, 0 when timeoutMs
// passed first.
int waitUntil(const std::function<int()>& condition, DWORD timeoutMs = defaultTimeoutMs);

// The command line that names exePath in double quotes, followed by tail unchanged (tail
// brings its own leading blank, or none).
std::string commandLineFor(const std::string& exePath, const std::string& tail);

// Starts the program file exePath so that its GetCommandLineA answers exactly commandLine, with
// workingFolder as its current directory. It starts without a console, as the desktop starts a
// graphical program: Wine would otherwise hand it the test's console, and a console program it
// starts would share that console and read the test's input. 1 when the process was created.
int startProcess(const std::string& exePath, const std::string& commandLine, const std::string& workingFolder,
                 Process& process);

// The same with UTF-16 texts, so that the program's GetCommandLineW answers exactly commandLine,
// names the code page cannot hold included.
int startProcess(const std::wstring& exePath, const std::wstring& commandLine, const std::wstring& workingFolder,
                 Process& process);

// Waits up to timeoutMs for the process to end. 1 and its exit code when it has ended.
int waitForExit(const Process& process, DWORD timeoutMs, DWORD& exitCode);

// Ends the process at once with exit code 1 and waits until it is gone. 1 when it is gone.
int killProcess(const Process& process);

// One process as a snapshot shows it.
struct ProcessEntry {
    DWORD id = 0;
    DWORD parentId = 0;
    std::string exeName;
};

// The processes that rootId started, those that they started, and so on, from one snapshot,
// parents before their children.
std::vector<ProcessEntry> descendantProcesses(DWORD rootId);

// Ends every descendant of rootId by its id, children first, and waits until each is gone.
// Answers how many it ended.
int endDescendants(DWORD rootId);

// The top-level windows of the process, hidden ones included; only those whose class name is
// exactly className when className is given.
std::vector<HWND> topLevelWindows(DWORD processId, const char* className);

// Waits until the process has a visible top-level window of class className (of any class when
// className is null). 1 and that window when it has. A dialog becomes visible only after it has
// set up its controls, so its texts are complete once this answers.
int waitForWindow(DWORD processId, const char* className, DWORD timeoutMs, HWND& window);

// The text of a window or control, asked of the window itself with WM_GETTEXT, as the bytes of
// the ANSI code page; empty when the window does not answer within a few seconds.
std::string windowText(HWND window);

// Sets the text of a window or control with WM_SETTEXT and waits until it has been handled.
// 1 when the window handled it.
int setWindowText(HWND window, const std::string& text);

// A child control as a user and a test see it. The rectangle is in screen coordinates.
struct ControlInfo {
    HWND window = nullptr;
    int id = 0;
    std::string className;
    std::string text;
    DWORD style = 0;
    DWORD exStyle = 0;
    RECT rect = {};
};

// The direct child controls of parent, in their Z order.
std::vector<ControlInfo> childControls(HWND parent);

// What a message box shows. buttons holds the command ids (IDOK, IDCANCEL, ...) of its visible
// buttons from left to right.
struct MessageBoxParts {
    HWND owner = nullptr;
    std::string caption;
    std::string text;
    std::vector<int> buttons;
    int hasIcon = 0;
};

// Message box ids, as Wine's message box (and Windows') gives them to its controls.
constexpr int messageBoxTextId = 0xFFFF;
constexpr int wineMessageBoxIconId = 1088;

// Reads the parts of the message box window box. 1 when box is a message box (a dialog with
// the text control 0xFFFF).
//
// How Wine 8 builds a message box: a top-level dialog of class "#32770", owned by the window
// given to MessageBoxA or by none; the text is a Static with id 0xFFFF (style SS_NOPREFIX);
// each button a Button whose id is its command id (IDOK = 1 ...), only those of the chosen
// button set exist; the icon is a Static with id 1088 and style SS_ICON that exists even when
// the box shows no icon: it then holds no icon (STM_GETICON answers null), so "shows an icon"
// means that control holds one. A null caption gives the default caption "Error", which under
// code page 932 (a Japanese locale) is the Japanese word, the bytes "\x83\x47\x83\x89\x81\x5b".
int readMessageBox(HWND box, MessageBoxParts& parts);

// Presses the button with id buttonId of dialog as a click does: the dialog receives the
// button's WM_COMMAND with BN_CLICKED (posted, so a modal loop can end meanwhile). 1 when the
// dialog has such a button and the message was posted.
int pressButton(HWND dialog, int buttonId);

// What a progress bar holds.
struct ProgressState {
    int position = 0;
    int low = 0;
    int high = 0;
    int step = 0;
};

// Reads a progress bar ("msctls_progress32") with PBM_GETPOS, PBM_GETRANGE and PBM_GETSTEP.
// 1 when the bar answered.
int readProgress(HWND bar, ProgressState& state);

// Where a window is and how it is made. The rectangle is in screen coordinates.
struct WindowFrame {
    RECT rect = {};
    DWORD style = 0;
    DWORD exStyle = 0;
    int topmost = 0;
};

// The frame of window. 1 when window exists.
int readWindowFrame(HWND window, WindowFrame& frame);

// Sends a message and waits up to a few seconds for its result. 1 and the result when the
// window handled it in that time.
int sendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);

// Posts a message without waiting. 1 when it was posted.
int postMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace ui
