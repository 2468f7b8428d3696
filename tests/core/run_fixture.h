// A whole scanner run on the in-memory platform, with the program in C:\app.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "scanner/core/scan_run.h"
#include "tests/core/memory_platform.h"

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
            exitCode = runToExitCode(*run);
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
    std::unique_ptr<ScanRun> run = std::make_unique<ScanRun>();
    int exitCode = -1;
};
