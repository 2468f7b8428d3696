// The progress sinks of the dialog and of the main application's title bar.
#include "scanner/ui/progress_sinks.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "scanner/core/hand_off.h"
#include "scanner/core/scan_run.h"

bool ShownTick::count(int updatePer, const char* path) {
    // The counter wraps as a 32-bit value does, rather than overflowing into undefined behaviour.
    ticks_ = int32_t(uint32_t(ticks_) + 1u);
    if (ticks_ % updatePer != 0) return false;
    shownTick_ = ticks_;
    // A path holds at most maxTextLength characters.
    size_t length = std::min(std::strlen(path), size_t(maxTextLength));
    std::memcpy(path_, path, length);
    path_[length] = '\0';
    return true;
}

void ShownTick::format(char* text) const {
    // The count and a path of at most maxTextLength characters always fit.
    std::snprintf(text, progressTextSize, "%d %s", shownTick_, path_);
}

void MessagePump::pump(WindowToken window) {
    // After the quit message no loop takes messages any more, and neither does the scan's.
    if (quit_) return;
    // Looking costs more than visiting an entry; the clock costs next to nothing.
    uint32_t now = platform_.tickCount();
    if (looked_ && !messagesComing_ && now - lastLook_ < pumpLookIntervalMs) return;
    looked_ = true;
    lastLook_ = now;
    Pumped found = platform_.pumpOneMessage(window);
    messagesComing_ = found == Pumped::message;
    quit_ = found == Pumped::quit;
}

int positionAfterStep(const BarScale& bar, int position) {
    if (bar.maximum == 0) return 0;
    int64_t next = int64_t(position) + bar.step;
    if (next > bar.maximum) next %= bar.maximum;
    return int(next);
}

DialogProgress::DialogProgress(ScanRun& run, ProgressControls& controls)
    : run_(run), controls_(controls), pump_(*run.platform) {}

void DialogProgress::prepareBar() {
    bar_.maximum = uint16_t(uint32_t(run_.settings.ProgressMax) & 0xFFFF);
    bar_.step = run_.settings.ProgressUpdatePer;
    position_ = 0;
    controls_.setBar(bar_);
}

void DialogProgress::tick(const char* path) {
    if (shown_.count(run_.settings.ProgressUpdatePer, path)) {
        position_ = positionAfterStep(bar_, position_);
        due_ = true;
    }
    // Flat scans do not pump, so every tick also shows what is due.
    showWhenDue();
}

void DialogProgress::pump() {
    pump_.pump(window_);
    showWhenDue();
}

void DialogProgress::scanEnded() {
    if (due_) show();
}

void DialogProgress::showWhenDue() {
    if (due_ && frame_.open(run_.platform->tickCount())) show();
}

void DialogProgress::show() {
    char text[progressTextSize];
    shown_.format(text);
    controls_.show(text, position_);
    frame_.told(run_.platform->tickCount());
    due_ = false;
}

TitleProgress::TitleProgress(ScanRun& run) : run_(run), pump_(*run.platform) {}

void TitleProgress::tick(const char* path) {
    if (shown_.count(run_.settings.ProgressUpdatePer, path)) due_ = true;
    writeWhenDue();
}

void TitleProgress::pump() {
    pump_.pump(0);
    writeWhenDue();
}

void TitleProgress::scanEnded() {
    if (due_) write();
}

void TitleProgress::writeWhenDue() {
    if (due_ && frame_.open(run_.platform->tickCount())) write();
}

void TitleProgress::write() {
    // Only a title that is written needs the window; a missing one drops the text.
    WindowToken window = run_.platform->findWindow(mainWindowClass);
    if (window) {
        char text[progressTextSize];
        shown_.format(text);
        run_.platform->setWindowText(window, text);
    }
    frame_.told(run_.platform->tickCount());
    due_ = false;
}

ProgressSink* titleProgress(ScanRun& run) {
    void* memory = allocateZeroed(run.heap, sizeof(TitleProgress));
    return new (memory) TitleProgress(run);
}
