// The progress dialog on Win32: its dialog procedure, its controls and its modal run.
#include "scanner/ui/progress_dialog_win32.h"

#include <initializer_list>

#include "common/windows_header.h"
#include "scanner/ui/classic_look_win32.h"
#include "scanner/ui/progress_sinks.h"
#include "scanner/ui/resources/progress_dialog_ids.h"

namespace {

constexpr UINT_PTR SCAN_TIMER_ID = 100;
constexpr UINT scanTimerPeriodMs = 1000;

// The status text and the bar. The sink tells them at most once a frame, so each can be painted
// at once every time it is told: they stay visible throughout, and a hit test over the bar finds
// the bar.
class DialogControls final : public ProgressControls {
public:
    void attach(HWND dialog) {
        status_ = GetDlgItem(dialog, IDC_STATUS_TEXT);
        bar_ = GetDlgItem(dialog, IDC_PROGRESS_BAR);
    }

    void setBar(const BarScale& bar) override {
        SendMessageA(bar_, PBM_SETRANGE, 0, MAKELPARAM(0, bar.maximum));
        SendMessageA(bar_, PBM_SETSTEP, WPARAM(bar.step), 0);
        SendMessageA(bar_, PBM_SETPOS, 0, 0);
    }

    void showText(const char* text) override {
        SetWindowTextA(status_, text);
        // The scan keeps the thread busy: without this the new text would reach the screen only
        // when a pumped message happens to let the control paint.
        UpdateWindow(status_);
    }

    // The bar paints what it changed itself.
    void showPosition(int position) override { SendMessageA(bar_, PBM_SETPOS, WPARAM(position), 0); }

    int barSpan() override { return classicBarSpan(bar_); }

private:
    HWND status_ = nullptr;
    HWND bar_ = nullptr;
};

// The state of one progress dialog. It comes to the dialog procedure as DialogBoxParamA's
// parameter and stays with the window (DWLP_USER) from WM_INITDIALOG on.
struct ProgressDialog {
    const ScanSettings& settings;
    ScanJob& job;
    DialogControls controls;
    DialogProgress sink;
    DialogReport report;
    bool scanning = false;
    bool cancelPressed = false;

    ProgressDialog(Platform& platform, const ScanSettings& scanSettings, ScanJob& scanJob)
        : settings(scanSettings), job(scanJob), sink(platform, scanSettings, controls) {}
};

// Loads the common controls and registers their progress bar class, which the dialog's template
// uses. 1 when the class is there. They stay loaded for the bar's class; the entry point is asked
// for by name, as the program imports no library that is not on every system.
int prepareCommonControls() {
    static HMODULE library = loadSystemLibrary("comctl32.dll");
    if (!library) return 0;
    using InitCommonControlsExFunction = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);
    auto initCommonControlsEx = reinterpret_cast<InitCommonControlsExFunction>(
        reinterpret_cast<void (*)()>(GetProcAddress(library, "InitCommonControlsEx")));
    if (!initCommonControlsEx) return 0;
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_PROGRESS_CLASS};
    return initCommonControlsEx(&controls) ? 1 : 0;
}

// The dialog looks as the README shows it wherever it runs. A themed bar also costs: Wine's
// theme paints it by stretching a bitmap several times a frame.
void useClassicControls(HWND dialog) {
    for (int id : {IDC_STATUS_TEXT, IDC_PROGRESS_BAR, IDC_CANCEL_BUTTON}) useClassicLook(GetDlgItem(dialog, id));
}

DialogRect windowRect(HWND dialog) {
    RECT rect;
    GetWindowRect(dialog, &rect);
    return DialogRect{rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
}

void initDialog(ProgressDialog& state, HWND dialog) {
    const ScanSettings& settings = state.settings;
    useClassicControls(dialog);
    state.controls.attach(dialog);
    state.sink.attach(reinterpret_cast<WindowToken>(dialog));
    SetWindowPos(dialog, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    MoveWindow(dialog, settings.ProgressDialogPosX, settings.ProgressDialogPosY, settings.ProgressDialogWidth,
               settings.ProgressDialogHeight, FALSE);
    state.sink.prepareBar();
    SetTimer(dialog, SCAN_TIMER_ID, scanTimerPeriodMs, nullptr);
}

void onScanTimer(ProgressDialog& state, HWND dialog) {
    // The scan runs once: the timer must not fire again from inside it.
    KillTimer(dialog, SCAN_TIMER_ID);
    state.scanning = true;
    ScanControl control = state.job.scan(state.sink);
    state.scanning = false;
    // A press that came after the scan's last look at the messages still cancels.
    bool cancelled = control == ScanControl::stop || state.cancelPressed;
    DialogOutcome outcome = cancelled ? DialogOutcome::cancelled : DialogOutcome::completed;
    state.report = DialogReport{outcome, windowRect(dialog), state.sink.ticks()};
    EndDialog(dialog, 0);
}

// CANCEL arrives while the scan runs, from inside its pump, or before it began. A running scan is
// told to stop and ends at its next look at the messages; the dialog then reports it cancelled.
// Before the scan there is nothing to stop.
void onCancel(ProgressDialog& state, HWND dialog) {
    state.cancelPressed = true;
    if (state.scanning) {
        state.sink.cancel();
        return;
    }
    KillTimer(dialog, SCAN_TIMER_ID);
    state.report = DialogReport{DialogOutcome::cancelled, windowRect(dialog), state.sink.ticks()};
    EndDialog(dialog, 0);
}

// Lays the controls out for a new client width: the text and the bar follow the width, the
// button keeps its size and stays near the middle.
void layOut(HWND dialog, int clientWidth) {
    HWND bar = GetDlgItem(dialog, IDC_PROGRESS_BAR);
    HWND status = GetDlgItem(dialog, IDC_STATUS_TEXT);
    HWND button = GetDlgItem(dialog, IDC_CANCEL_BUTTON);
    // The dialog's first WM_SIZE comes while it is created, before its controls exist.
    if (!bar || !status || !button) return;
    const UINT keep = SWP_NOMOVE | SWP_NOZORDER;
    RECT rect;
    GetWindowRect(bar, &rect);
    SetWindowPos(bar, nullptr, 0, 0, clientWidth - 24, rect.bottom - rect.top, keep);
    GetWindowRect(status, &rect);
    SetWindowPos(status, nullptr, 0, 0, clientWidth - 24, rect.bottom - rect.top, keep);

    RECT window, buttonRect;
    GetWindowRect(dialog, &window);
    GetWindowRect(button, &buttonRect);
    int buttonWidth = buttonRect.right - buttonRect.left;
    POINT corner = {window.left + clientWidth / 2 - buttonWidth / 2, buttonRect.top};
    ScreenToClient(dialog, &corner);
    MoveWindow(button, corner.x, corner.y, buttonWidth, buttonRect.bottom - buttonRect.top, TRUE);
}

INT_PTR CALLBACK progressDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        initDialog(*reinterpret_cast<ProgressDialog*>(lParam), dialog);
        return TRUE;
    }
    // The messages that come while the dialog is created, before WM_INITDIALOG, find no state.
    auto* state = reinterpret_cast<ProgressDialog*>(GetWindowLongPtrA(dialog, DWLP_USER));
    if (!state) return FALSE;
    switch (message) {
    case WM_TIMER:
        if (wParam == SCAN_TIMER_ID) onScanTimer(*state, dialog);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) != IDC_CANCEL_BUTTON) return FALSE;
        onCancel(*state, dialog);
        return TRUE;
    case WM_NCHITTEST:
        // The dialog has no caption bar: its client area moves it instead.
        if (DefWindowProcA(dialog, message, wParam, lParam) != HTCLIENT) return FALSE;
        SetWindowLongA(dialog, DWL_MSGRESULT, HTCAPTION);
        return TRUE;
    case WM_SIZING: {
        RECT current;
        GetWindowRect(dialog, &current);
        RECT* proposed = reinterpret_cast<RECT*>(lParam);
        proposed->top = current.top;
        proposed->bottom = current.bottom;
        return TRUE;
    }
    case WM_SIZE:
        layOut(dialog, LOWORD(lParam));
        return TRUE;
    default:
        return FALSE;
    }
}

}  // namespace

DialogReport scanInProgressDialog(Platform& platform, const ScanSettings& settings, ScanJob& job) {
    // Without the progress bar's class the dialog cannot be created.
    if (!prepareCommonControls()) return DialogReport{};
    ProgressDialog state(platform, settings, job);
    DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_SCAN_PROGRESS), nullptr, progressDialogProc,
                    reinterpret_cast<LPARAM>(&state));
    // A dialog that could not be created, or that ended before its timer, reports notShown.
    return state.report;
}
