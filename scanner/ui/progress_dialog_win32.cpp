// The progress dialog on Win32: its dialog procedure, its controls and its modal run.
#include "scanner/ui/progress_dialog_win32.h"

#include "scanner/core/scan_plan.h"
#include "scanner/core/scan_run.h"
#include "scanner/platform/win32_platform.h"
#include "scanner/platform/windows_header.h"
#include "scanner/ui/progress_sinks.h"
#include "scanner/ui/resources/progress_dialog_ids.h"

namespace {

constexpr UINT_PTR SCAN_TIMER_ID = 100;
constexpr UINT scanTimerPeriodMs = 1000;

// The status text and the bar. The sink tells them at most once a frame, so they can be painted
// at once every time: they stay visible throughout, and a hit test over the bar finds the bar.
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

    void show(const char* text, int position) override {
        SetWindowTextA(status_, text);
        SendMessageA(bar_, PBM_SETPOS, WPARAM(position), 0);
        // The scan keeps the thread busy: without this the new state would reach the screen only
        // when a pumped message happens to let the controls paint.
        UpdateWindow(status_);
        UpdateWindow(bar_);
    }

private:
    HWND status_ = nullptr;
    HWND bar_ = nullptr;
};

// The one progress dialog of the process. The dialog is created with initial parameter 0, so
// its procedure finds its state here.
struct ProgressDialog {
    ScanRun& run;
    DialogControls controls;
    DialogProgress sink;
    bool scanRan = false;

    explicit ProgressDialog(ScanRun& scanRun) : run(scanRun), sink(scanRun, controls) {}
};

ProgressDialog* activeDialog = nullptr;

void storeWindowRect(HWND dialog, ScanSettings& settings) {
    RECT rect;
    GetWindowRect(dialog, &rect);
    settings.ProgressDialogPosX = rect.left;
    settings.ProgressDialogPosY = rect.top;
    settings.ProgressDialogWidth = rect.right - rect.left;
    settings.ProgressDialogHeight = rect.bottom - rect.top;
}

void initDialog(ProgressDialog& state, HWND dialog) {
    const ScanSettings& settings = state.run.settings;
    state.controls.attach(dialog);
    SetWindowPos(dialog, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    MoveWindow(dialog, settings.ProgressDialogPosX, settings.ProgressDialogPosY, settings.ProgressDialogWidth,
               settings.ProgressDialogHeight, FALSE);
    state.sink.prepareBar();
    SetTimer(dialog, SCAN_TIMER_ID, scanTimerPeriodMs, nullptr);
    state.run.dialogWindow = reinterpret_cast<WindowToken>(dialog);
}

void scanInDialog(ProgressDialog& state, HWND dialog) {
    ScanRun& run = state.run;
    // The scan runs once: the timer must not fire again from inside it.
    KillTimer(dialog, SCAN_TIMER_ID);
    state.scanRan = true;
    run.progress = &state.sink;
    runScan(run);
    run.progress = nullptr;
    storeWindowRect(dialog, run.settings);
    run.scanCompleted = true;
    EndDialog(dialog, 0);
}

void cancelRun(ProgressDialog& state, HWND dialog) {
    ScanRun& run = state.run;
    run.scanCompleted = false;
    storeWindowRect(dialog, run.settings);
    saveSettings(run);
    // The path list and the main application are left as they are.
    run.platform->endProcess(exitNormal);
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
    ProgressDialog* state = activeDialog;
    if (!state) return FALSE;
    switch (message) {
    case WM_INITDIALOG:
        initDialog(*state, dialog);
        return TRUE;
    case WM_TIMER:
        if (wParam == SCAN_TIMER_ID) scanInDialog(*state, dialog);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) != IDC_CANCEL_BUTTON) return FALSE;
        cancelRun(*state, dialog);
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

int runScanInDialog(ScanRun& run) {
    prepareCommonControls();
    ProgressDialog state(run);
    activeDialog = &state;
    DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_SCAN_PROGRESS), nullptr, progressDialogProc, 0);
    activeDialog = nullptr;
    run.dialogWindow = 0;
    // A dialog that could not be created, or that ended before its timer, has not scanned.
    return state.scanRan ? 1 : 0;
}
