// The progress sinks of the dialog and of the main application's title bar.
#include "scanner/ui/progress_sinks.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "scanner/core/hand_off.h"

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

int filledPixels(const BarScale& bar, int span, int position) {
    if (bar.maximum == 0 || span <= 0) return 0;
    return int((int64_t(position) * span + bar.maximum / 2) / bar.maximum);
}

FramedProgress::FramedProgress(Platform& platform, int updatePer, uint32_t frameMs)
    : platform_(platform), pump_(platform), frame_(frameMs), updatePer_(updatePer) {}

void FramedProgress::tick(const char* path) {
    if (shown_.count(updatePer_, path)) {
        shown();
        due_ = true;
    }
    // A scan that matches at every entry would otherwise wait for the next pump to be shown.
    tellWhenDue();
}

ScanControl FramedProgress::pump() {
    pump_.pump(window_);
    tellWhenDue();
    return stopRequested_ ? ScanControl::stop : ScanControl::goOn;
}

void FramedProgress::scanEnded() {
    if (due_) tellNow(true);
}

void FramedProgress::tellWhenDue() {
    if (due_ && frame_.open(platform_.tickCount())) tellNow(false);
}

void FramedProgress::tellNow(bool scanOver) {
    due_ = tell(scanOver);
    frame_.told(platform_.tickCount());
}

DialogProgress::DialogProgress(Platform& platform, const ScanSettings& settings, ProgressControls& controls)
    : FramedProgress(platform, settings.ProgressUpdatePer, dialogFrameMs), settings_(settings), controls_(controls) {}

void DialogProgress::prepareBar() {
    bar_.maximum = uint16_t(uint32_t(settings_.ProgressMax) & 0xFFFF);
    bar_.step = settings_.ProgressUpdatePer;
    position_ = 0;
    toldPosition_ = 0;
    controls_.setBar(bar_);
}

void DialogProgress::shown() { position_ = positionAfterStep(bar_, position_); }

bool DialogProgress::tell(bool scanOver) {
    // Every call repaints its control; a text that the status line already shows, or a bar that
    // would fill the same pixels, would be painted for nothing.
    char text[progressTextSize];
    latest().format(text);
    if (std::strcmp(text, toldText_) != 0) {
        controls_.showText(text);
        std::memcpy(toldText_, text, sizeof text);
    }
    // At the end the bar holds the very position of the last shown tick, for whoever reads it.
    int span = controls_.barSpan();
    bool moves = scanOver ? position_ != toldPosition_
                          : filledPixels(bar_, span, position_) != filledPixels(bar_, span, toldPosition_);
    if (moves) {
        controls_.showPosition(position_);
        toldPosition_ = position_;
    }
    return toldPosition_ != position_;
}

TitleProgress::TitleProgress(Platform& platform, int updatePer) : FramedProgress(platform, updatePer, titleFrameMs) {}

bool TitleProgress::tell(bool) {
    // Only a title that is written needs the window; a missing one drops the text.
    WindowToken window = platform_.findWindow(mainWindowClass);
    if (!window) return false;
    char text[progressTextSize];
    latest().format(text);
    platform_.setWindowText(window, text);
    return false;
}

ProgressSink* titleProgress(Platform& platform, Heap& heap, int updatePer) {
    void* memory = allocateZeroed(heap, sizeof(TitleProgress));
    return new (memory) TitleProgress(platform, updatePer);
}
