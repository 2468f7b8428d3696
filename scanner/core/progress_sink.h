// The interface through which the scanners report their progress to a display, and through which
// the display tells the scan that the user asked it to stop.
#pragma once

// Whether the scan goes on after a look at the user's messages.
enum class ScanControl { goOn, stop };

// Where the scanners report progress. Called only while progress is on.
class ProgressSink {
public:
    virtual ~ProgressSink() = default;
    // A scanner is about to append path, a full path, to the output list.
    virtual void tick(const char* path) = 0;
    // Lets the user interface handle at most one waiting message. Answers stop once the user has
    // asked the scan to stop (CANCEL in the progress dialog); the scanners then end their walks.
    virtual ScanControl pump() = 0;
    // The scan has ended: whatever the display still owes the user is shown now, before the
    // run goes on.
    virtual void scanEnded() = 0;
};
