// The two progress sinks: the progress dialog's controls and the main application's title bar.
// Both show every ProgressUpdatePer-th tick, but a window is told at most once a frame, and then
// only the latest shown tick: a control costs tens of microseconds a call and another process's
// title a millisecond, far more than visiting an entry, and nobody reads faster than a frame.
#pragma once

#include <cstdint>

#include "scanner/core/platform.h"
#include "scanner/core/scanners.h"

struct ScanRun;

// The title-bar text and the status text are formatted into a buffer of this size.
constexpr uint32_t progressTextSize = 1024;
// The pump looks at the message queue at most this often while nothing arrives; a click
// still ends the run well within a tenth of a second.
constexpr uint32_t pumpLookIntervalMs = 2;
// A window is told of the progress at most this often while the scan runs; the screen shows
// no more frames than that anyway.
constexpr uint32_t progressFrameMs = 30;

// Takes at most one message per call, looking at the queue on every call while messages keep
// coming and otherwise only once pumpLookIntervalMs have passed; never again once it has met the
// quit message.
class MessagePump {
public:
    explicit MessagePump(Platform& platform) : platform_(platform) {}
    void pump(WindowToken window);

private:
    Platform& platform_;
    uint32_t lastLook_ = 0;
    bool looked_ = false;
    bool messagesComing_ = false;
    bool quit_ = false;
};

// The progress bar's range 0 ... maximum and its step, as the dialog sets them.
struct BarScale {
    uint16_t maximum = 0;
    int step = 0;
};

// Where one PBM_STEPIT takes the bar from position (0 ... maximum): on by the step, and when that
// passes the maximum, round from the start again by the remainder; a bar of range 0 ... 0 stays
// at 0. This is the control's own rule, which the dialog no longer asks the control to apply
// step by step; the contract tests hold the rule and the real control to one table. Exact for
// steps up to 2147483647 - 65535, beyond which the control's own sum overflows.
int positionAfterStep(const BarScale& bar, int position);

// Tells when a window may be told again: at once the first time, then once a frame has passed.
class FrameGate {
public:
    bool open(uint32_t now) const { return !told_ || now - lastTold_ >= progressFrameMs; }
    void told(uint32_t now) {
        told_ = true;
        lastTold_ = now;
    }

private:
    uint32_t lastTold_ = 0;
    bool told_ = false;
};

// The latest shown tick: its count and its path, formatted into the text "%d %s" only when a
// window is told, since most shown ticks never reach one.
class ShownTick {
public:
    // Counts a tick of path; answers whether it is one that shows, and then keeps it.
    bool count(int updatePer, const char* path);
    // The text of the latest shown tick, into a buffer of progressTextSize bytes.
    void format(char* text) const;
    // The ticks counted so far, wrapped to 32 bits.
    int32_t ticks() const { return ticks_; }

private:
    int32_t ticks_ = 0;
    int32_t shownTick_ = 0;
    char path_[textBufferSize] = {};
};

// The progress dialog's controls, as the dialog sink uses them.
class ProgressControls {
public:
    virtual ~ProgressControls() = default;
    // Range 0 ... maximum and the step of the bar; the bar stands at 0.
    virtual void setBar(const BarScale& bar) = 0;
    // Puts text into the status line and the bar at position (0 ... maximum), and paints both.
    virtual void show(const char* text, int position) = 0;
};

// The sink of the progress dialog (ProgressShow 2). A shown tick's text and bar position are
// kept here and given to the controls once a frame.
class DialogProgress final : public ProgressSink {
public:
    DialogProgress(ScanRun& run, ProgressControls& controls);
    // The dialog window whose messages the pump takes; 0, any message of the thread, until then.
    void attach(WindowToken dialog) { window_ = dialog; }
    // The bar's range (the low 16 bits of ProgressMax) and step (ProgressUpdatePer).
    void prepareBar();
    void tick(const char* path) override;
    void pump() override;
    // The controls get what is still due, so that they end holding the last shown tick.
    void scanEnded() override;
    // The ticks counted so far, wrapped to 32 bits.
    int32_t ticks() const { return shown_.ticks(); }

private:
    void showWhenDue();
    void show();

    ScanRun& run_;
    ProgressControls& controls_;
    MessagePump pump_;
    WindowToken window_ = 0;
    ShownTick shown_;
    BarScale bar_;
    int position_ = 0;
    bool due_ = false;
    FrameGate frame_;
};

// The sink of the main application's title bar (ProgressShow neither 0 nor 2). The latest shown
// tick's text becomes the title once a frame; the window is looked up only then.
class TitleProgress final : public ProgressSink {
public:
    explicit TitleProgress(ScanRun& run);
    void tick(const char* path) override;
    void pump() override;
    // A title still due is written, so that the main application keeps the last shown tick's.
    void scanEnded() override;
    // The ticks counted so far, wrapped to 32 bits.
    int32_t ticks() const { return shown_.ticks(); }

private:
    void writeWhenDue();
    void write();

    ScanRun& run_;
    MessagePump pump_;
    ShownTick shown_;
    bool due_ = false;
    FrameGate frame_;
};

// The title-bar sink of a run, on the run's heap; it lives until the process ends.
ProgressSink* titleProgress(ScanRun& run);
