// A progress sink for the scanners' tests that records their calls in order: "tick <path>",
// "pump" and "end"; a test may act before each pump.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "scanner/core/progress_sink.h"

class RecordingSink final : public ProgressSink {
public:
    void tick(const char* path) override { events.push_back(std::string("tick ") + path); }
    ScanControl pump() override {
        if (beforePump) beforePump();
        events.push_back("pump");
        return ScanControl::goOn;
    }
    void scanEnded() override { events.push_back("end"); }
    std::vector<std::string> events;
    // Runs on the scan's thread before each pump is recorded, where a test changes the tree.
    std::function<void()> beforePump;
};
