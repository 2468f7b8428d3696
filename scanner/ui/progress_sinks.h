// The two progress sinks: the progress dialog's controls and the main application's title bar.
// Both show every ProgressUpdatePer-th tick; neither may cost the walk more than a fraction of
// what visiting an entry costs, so they look at the message queue and paint only when it is due.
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
// The dialog's controls are painted at most this often while the scan runs.
constexpr uint32_t paintFrameMs = 30;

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

// The progress dialog's controls, as the dialog sink uses them. The screen may lag behind what
// the controls hold until paint is called.
class ProgressControls {
public:
    virtual ~ProgressControls() = default;
    // Range 0 ... maximum and the step of the bar.
    virtual void setBar(uint16_t maximum, int step) = 0;
    virtual void showStatus(const char* text) = 0;
    virtual void stepBar() = 0;
    // Whether the screen shows less than the controls hold.
    virtual int behind() = 0;
    // Brings the screen up to what the controls hold.
    virtual void paint() = 0;
};

// The sink of the progress dialog (ProgressShow 2).
class DialogProgress final : public ProgressSink {
public:
    DialogProgress(ScanRun& run, ProgressControls& controls);
    // The dialog window whose messages the pump takes; 0, any message of the thread, until then.
    void attach(WindowToken dialog) { window_ = dialog; }
    // The bar's range (the low 16 bits of ProgressMax) and step (ProgressUpdatePer).
    void prepareBar();
    void tick(const char* path) override;
    void pump() override;
    // Paints what is still behind; the scan has ended.
    void finish();
    // The ticks counted so far, wrapped to 32 bits.
    int32_t ticks() const { return ticks_; }

private:
    void paintWhenDue();

    ScanRun& run_;
    ProgressControls& controls_;
    MessagePump pump_;
    WindowToken window_ = 0;
    int32_t ticks_ = 0;
    uint32_t lastPaint_ = 0;
};

// The sink of the main application's title bar (ProgressShow neither 0 nor 2).
class TitleProgress final : public ProgressSink {
public:
    explicit TitleProgress(ScanRun& run);
    void tick(const char* path) override;
    void pump() override;
    // The ticks counted so far, wrapped to 32 bits.
    int32_t ticks() const { return ticks_; }

private:
    ScanRun& run_;
    MessagePump pump_;
    int32_t ticks_ = 0;
};

// The title-bar sink of a run, on the run's heap; it lives until the process ends.
ProgressSink* titleProgress(ScanRun& run);
