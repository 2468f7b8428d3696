// A whole scanner run on the in-memory platform, with the program in C:\app.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "scanner/core/progress_display.h"
#include "scanner/core/run_pipeline.h"
#include "scanner/core/run_sequence.h"
#include "scanner/core/scan_run.h"
#include "tests/core/memory_platform.h"

// The progress dialog as the run sees it: it runs the scan with a sink of its own and reports the
// outcome the test scripts. The sink of a dialog scripted to be cancelled answers stop at its
// first look at the messages, as a CANCEL pressed at once would have it.
struct ScriptedDialog {
    struct Sink final : ProgressSink {
        void tick(const char*) override {}
        ScanControl pump() override {
            ++pumps;
            return stop ? ScanControl::stop : ScanControl::goOn;
        }
        void scanEnded() override {}
        bool stop = false;
        int pumps = 0;
    };

    static inline DialogReport report;
    static inline int shown = 0;
    static inline int pumps = 0;

    static DialogReport show(Platform&, const ScanSettings&, ScanJob& job) {
        ++shown;
        if (report.outcome == DialogOutcome::notShown) return report;
        Sink sink;
        sink.stop = report.outcome == DialogOutcome::cancelled;
        job.scan(sink);
        pumps = sink.pumps;
        return report;
    }
};

class RunOnMemory {
public:
    RunOnMemory() { platform.addFolder("C:\\app\\data"); }

    void rules(const std::string& text) { platform.addFile("C:\\app\\ScanRule.ini", text); }
    void settings(const std::string& text) { platform.addFile("C:\\app\\mavrelScan.ini", "[GENERAL]\r\n" + text); }
    void oldPathList(const std::string& text) { platform.addFile("C:\\app\\data\\path", text); }

    // Runs to the exit code, whether the run returns or ends the process.
    int runToEnd() {
        initRun(*run, platform);
        try {
            exitCode = runToExitCode(*run, displays);
        } catch (const ProcessEnded& ended) {
            exitCode = ended.exitCode;
        }
        return exitCode;
    }

    std::string pathList() { return platform.fileText("C:\\app\\data\\path"); }
    std::vector<std::string> pathListLines() { return crlfLines(pathList()); }

    // The keys of section GENERAL of the settings file, in file order, with their values.
    std::vector<std::pair<std::string, std::string>> savedSettings() {
        std::vector<std::pair<std::string, std::string>> keys;
        if (!platform.exists("C:\\app\\mavrelScan.ini")) return keys;
        bool inGeneral = false;
        for (const std::string& line : crlfLines(platform.fileText("C:\\app\\mavrelScan.ini"))) {
            if (!line.empty() && line[0] == '[') {
                inGeneral = line == "[GENERAL]";
                continue;
            }
            size_t equals = line.find('=');
            if (inGeneral && equals != std::string::npos) keys.emplace_back(line.substr(0, equals), line.substr(equals + 1));
        }
        return keys;
    }

    std::vector<std::string> savedKeys() {
        std::vector<std::string> names;
        for (auto& [key, value] : savedSettings()) names.push_back(key);
        return names;
    }

    std::string saved(const std::string& key) {
        for (auto& [name, value] : savedSettings()) {
            if (name == key) return value;
        }
        return "(absent)";
    }

    std::vector<std::string> ruleLines() const {
        std::vector<std::string> lines;
        for (uint32_t i = 0; i < run->ruleLines.count; ++i) lines.push_back(run->ruleLines.items[i]);
        return lines;
    }

    MemoryPlatform platform;
    ProgressDisplays displays;
    std::unique_ptr<ScanRun> run = std::make_unique<ScanRun>();
    int exitCode = -1;
};
