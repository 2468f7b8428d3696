// The two progress sinks: the progress dialog's controls and the main application's title bar.
// Both show every ProgressUpdatePer-th tick, but a window is told at most once a frame, and then
// only the latest shown tick: a control costs tens of microseconds a call and another process's
// title a millisecond, far more than visiting an entry, and nobody reads faster than a frame.
#pragma once

#include <cstdint>

#include "scanner/core/heap.h"
#include "scanner/core/platform.h"
#include "scanner/core/progress_sink.h"
#include "scanner/core/settings.h"

// The title-bar text and the status text are formatted into a buffer of this size.
constexpr uint32_t progressTextSize = 1024;
// The pump looks at the message queue at most this often while nothing arrives. A look is a
// request to Wine's server, about 100 us in the process, so looking every 2 ms cost a walk about
// 5 %; every 10 ms it costs about 1 %, and CANCEL is still seen within some 15 ms of the press. On Windows the tick count moves in steps of 10 to 16 ms, so the pump never looked much
// more often there anyway.
constexpr uint32_t pumpLookIntervalMs = 10;
// How often the dialog's controls are told of the progress at most while the scan runs. Even told
// only what changed, a frame costs about a dozen requests to Wine's server and a text painted in
// the Japanese font; at 30 ms that was a noticeable part of what the dialog may cost the walk.
// Progress tools commonly redraw at most every 100 ms: a count that changes faster than that
// cannot be read anyway.
constexpr uint32_t dialogFrameMs = 100;
// How often the main application's title is written at most. A title crosses to another
// process, and the walk waits while that application takes it and repaints its caption: about
// 3 ms under Wine. Written every 30 ms titles cost the walk about a tenth, every 100 ms still 3 %,
// every 200 ms under 1.5 %. Five titles a second still read as a running count, and the count
// changes too fast to be read at any of these rates.
constexpr uint32_t titleFrameMs = 200;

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

// How many of the span pixels that the bar's whole range covers are filled at position: the
// position's share of the span, rounded to the nearest pixel as the control draws it (the
// contract tests hold this to the real control). A range 0 ... 0 fills nothing.
int filledPixels(const BarScale& bar, int span, int position);

// Tells when a window may be told again: at once the first time, then once a frame has passed.
class FrameGate {
public:
    explicit FrameGate(uint32_t frameMs) : frameMs_(frameMs) {}
    bool open(uint32_t now) const { return !told_ || now - lastTold_ >= frameMs_; }
    void told(uint32_t now) {
        told_ = true;
        lastTold_ = now;
    }

private:
    uint32_t frameMs_;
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

// The once-a-frame rule of both sinks. Every ProgressUpdatePer-th tick shows and is kept; the
// window is told of the latest kept one at most once a frame, from a tick or from a pump, and once
// more when the scan ends if anything is still owed. Meanwhile the pump takes the user's
// messages, and answers stop once a message asked the scan to stop.
class FramedProgress : public ProgressSink {
public:
    void tick(const char* path) final;
    ScanControl pump() final;
    // The window gets what is still due, so that it ends holding the last shown tick.
    void scanEnded() final;
    // The ticks counted so far, wrapped to 32 bits.
    int32_t ticks() const { return shown_.ticks(); }

protected:
    FramedProgress(Platform& platform, int updatePer, uint32_t frameMs);
    // The window whose messages the pump takes; 0, any message of the thread, until then.
    void pumpFor(WindowToken window) { window_ = window; }
    // A tick has just shown; latest() is its.
    virtual void shown() {}
    // Tells the window of latest(). scanOver when the scan has ended: this is the last time.
    // Answers whether part of it is still owed, to be told in a later frame or at the end.
    virtual bool tell(bool scanOver) = 0;
    const ShownTick& latest() const { return shown_; }
    // From now on the pump answers stop.
    void stopScan() { stopRequested_ = true; }

    Platform& platform_;

private:
    void tellWhenDue();
    void tellNow(bool scanOver);

    MessagePump pump_;
    WindowToken window_ = 0;
    ShownTick shown_;
    FrameGate frame_;
    int updatePer_;
    bool due_ = false;
    bool stopRequested_ = false;
};

// The progress dialog's controls, as the dialog sink uses them. Each call paints what it
// changed at once: the scan keeps the thread busy, so nothing else would.
class ProgressControls {
public:
    virtual ~ProgressControls() = default;
    // Range 0 ... maximum and the step of the bar; the bar stands at 0.
    virtual void setBar(const BarScale& bar) = 0;
    // Puts text into the status line.
    virtual void showText(const char* text) = 0;
    // Puts the bar at position (0 ... maximum).
    virtual void showPosition(int position) = 0;
    // How many pixels the bar's whole range spans now; the user may widen the dialog.
    virtual int barSpan() = 0;
};

// The sink of the progress dialog (ProgressShow 2). A shown tick's text and bar position are
// kept here; once a frame the controls are told what of them would change what they show. A bar
// position that would fill no other pixel waits for a later frame, and the end of the scan puts
// it exactly, so that text and bar end as the last shown tick's.
class DialogProgress final : public FramedProgress {
public:
    DialogProgress(Platform& platform, const ScanSettings& settings, ProgressControls& controls);
    void attach(WindowToken dialog) { pumpFor(dialog); }
    // The bar's range (the low 16 bits of ProgressMax) and step (ProgressUpdatePer).
    void prepareBar();
    // CANCEL was pressed: the scan stops at its next look at the messages.
    void cancel() { stopScan(); }

private:
    void shown() override;
    bool tell(bool scanOver) override;

    const ScanSettings& settings_;
    ProgressControls& controls_;
    BarScale bar_;
    int position_ = 0;
    // What the controls were last told.
    char toldText_[progressTextSize] = {};
    int toldPosition_ = 0;
};

// The sink of the main application's title bar (ProgressShow neither 0 nor 2). The latest shown
// tick's text becomes the title once a frame; the window is looked up only then.
class TitleProgress final : public FramedProgress {
public:
    TitleProgress(Platform& platform, int updatePer);

private:
    bool tell(bool scanOver) override;
};

// The title-bar sink of a run showing every updatePer-th tick, on heap; it lives until the
// process ends.
ProgressSink* titleProgress(Platform& platform, Heap& heap, int updatePer);
