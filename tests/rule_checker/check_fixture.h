// The check of the rules on the in-memory platform: standard streams in memory, a program folder
// C:\app built the same way for a check and for a real run, and a check that asserts it changed
// nothing.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "rule_checker/core/rule_check.h"
#include "scanner/core/run_pipeline.h"
#include "scanner/core/run_sequence.h"
#include "scanner/core/scan_run.h"
#include "tests/core/memory_platform.h"

class MemoryConsole final : public CheckConsole {
public:
    std::string out;
    std::string error;
    std::string input;
    size_t inputAt = 0;

    int writeOut(const char* bytes, size_t size) override {
        out.append(bytes, size);
        return 1;
    }
    void writeError(const char* bytes, size_t size) override { error.append(bytes, size); }
    uint32_t readInput(char* buffer, uint32_t size) override {
        // A few bytes at a time, so that lines cross the reads.
        size_t part = std::min<size_t>({size, input.size() - inputAt, 7});
        std::memcpy(buffer, input.data() + inputAt, part);
        inputAt += part;
        return uint32_t(part);
    }
};

// A program folder C:\app with rules, settings, an old list and a tree, built the same way for
// the check and for a real run.
struct Fixture {
    std::string rules;
    std::string settings = "ProgressShow=0\r\n";
    std::string oldList;
    bool withOldList = true;
    std::vector<std::string> files;
    std::vector<std::string> folders;
    // Entries with a short (8.3) name of their own, and that name.
    std::vector<std::pair<std::string, std::string>> shortNames;
    // Folders whose listing cannot start (no access).
    std::vector<std::string> unlistable;

    void build(MemoryPlatform& platform) const {
        platform.addFolder("C:\\app\\data");
        platform.setCurrentFolder("C:\\app");
        platform.addFile("C:\\app\\ScanRule.ini", rules);
        platform.addFile("C:\\app\\mavrelScan.ini", "[GENERAL]\r\n" + settings);
        if (withOldList) platform.addFile("C:\\app\\data\\path", oldList);
        for (const std::string& folder : folders) platform.addFolder(folder);
        for (const std::string& file : files) platform.addFile(file);
        for (const auto& [path, shortName] : shortNames) platform.setShortName(path, shortName);
        for (const std::string& folder : unlistable) platform.makeUnlistable(folder);
    }
};

// The bundled example: the rules, settings and tree of examples/basic.
inline Fixture basicExample() {
    Fixture fixture;
    fixture.rules =
        "; Example rules for mavrelScan: one line each, CR LF line ends.\r\n"
        "; A literal entry goes into the path list as it stands.\r\n"
        "+C:\\Windows\\notepad.exe\r\n"
        "; A flat scan lists one folder: here its programs.\r\n"
        "*.\\library\\tools,*.exe\r\n"
        "; A tree scan walks the whole tree: text files and every folder.\r\n"
        ".\\library,*.txt,\\\r\n"
        "; Tree scans do not enter this folder.\r\n"
        "-.\\library\\archive\r\n"
        "; Temporary files are never listed.\r\n"
        "!*.tmp\r\n";
    fixture.settings = "ProgressShow=0\r\nPriorityStockCount=2\r\n";
    fixture.oldList = ".\\library\\notes\\todo.txt\r\n.\\library\\gone.txt\r\n.\\library\\music\\song.mp3\r\n";
    fixture.files = {"C:\\app\\library\\archive\\2019\\report.txt", "C:\\app\\library\\music\\song.mp3",
                     "C:\\app\\library\\notes\\todo.txt",           "C:\\app\\library\\notes\\Ideas.TXT",
                     "C:\\app\\library\\notes\\draft.tmp",          "C:\\app\\library\\tools\\readme.txt",
                     "C:\\app\\library\\tools\\edit.exe",           "C:\\app\\library\\tools\\old\\legacy.exe"};
    return fixture;
}

// A program folder with rules over a few files, and defaults for everything else.
inline Fixture rulesOver(const std::string& rules, std::vector<std::string> files) {
    Fixture fixture;
    fixture.rules = rules;
    fixture.files = std::move(files);
    return fixture;
}

// Fixtures of their own for the verdicts and for the list against a real run.
inline Fixture repeatsInOtherCase() { return rulesOver("+C:\\d\\A.txt\r\nC:\\d,*.txt\r\n", {"C:\\d\\a.txt", "C:\\d\\b.txt"}); }

inline Fixture excludedBackups() { return rulesOver("C:\\d,*\r\n!*.bak\r\n!*.BAK\r\n", {"C:\\d\\x.bak", "C:\\d\\y.txt"}); }

inline const std::string longFile = "C:\\deep\\" + std::string(300, 'a') + "\\" + std::string(300, 'b') + ".txt";

inline Fixture longPaths() { return rulesOver("C:\\deep,*.txt\r\n", {longFile}); }

inline Fixture shortStock() {
    Fixture fixture = basicExample();
    fixture.settings = "ProgressShow=0\r\nPriorityStockCount=1\r\n";
    fixture.oldList = ".\\library\\notes\\todo.txt\r\n\r\nC:\\other\\kept.txt\r\n";
    fixture.files.push_back("C:\\other\\kept.txt");
    return fixture;
}

// What a check answered.
struct CheckResult {
    int exitCode = -1;
    std::string out;
    std::string error;
};

// Every file of the folder and its bytes, and what reached the main application.
struct Snapshot {
    std::map<std::string, std::string> files;
    size_t posted = 0;
    int started = 0;
    size_t boxes = 0;
    bool operator==(const Snapshot& other) const {
        return files == other.files && posted == other.posted && started == other.started && boxes == other.boxes;
    }
};

inline Snapshot snapshot(MemoryPlatform& platform) {
    Snapshot shot;
    for (const std::string& file : platform.filesBelow("C:\\")) shot.files[file] = platform.fileText(file);
    shot.posted = platform.postedMessages.size();
    shot.started = platform.calls(Call::startProgram);
    shot.boxes = platform.boxes.size();
    return shot;
}

// Checks with the arguments as the command line's split gives them; the arguments behind a
// "--rules" are its rule text, joined by blanks.
// An argument that is not exact may have a short spelling, as the program's entry gives it.
inline CheckResult check(MemoryPlatform& platform, const std::vector<std::string>& arguments, const std::string& input = "",
                         std::vector<bool> exact = {}, std::vector<const char*> shortSpellings = {}) {
    std::vector<CheckArgument> list;
    CheckCommandLine commandLine;
    std::string rules;
    for (size_t i = 0; i < arguments.size(); ++i) {
        if (commandLine.rulesGiven) {
            rules += (rules.empty() ? "" : " ") + arguments[i];
        } else if (arguments[i] == "--rules") {
            commandLine.rulesGiven = true;
        } else {
            list.push_back(CheckArgument{arguments[i].c_str(), i < exact.size() ? bool(exact[i]) : true,
                                         i < shortSpellings.size() ? shortSpellings[i] : nullptr});
        }
    }
    commandLine.arguments = list.data();
    commandLine.count = uint32_t(list.size());
    commandLine.rules = CheckArgument{rules.c_str(), true};
    MemoryConsole console;
    console.input = input;
    auto run = std::make_unique<ScanRun>();
    CheckResult result;
    Snapshot before = snapshot(platform);
    auto changes = [&] {
        return platform.calls(Call::createTemporary) + platform.calls(Call::writeBytes) +
               platform.calls(Call::replaceFile) + platform.calls(Call::writeProfileText) +
               platform.calls(Call::deleteFile);
    };
    int changesBefore = changes();
    try {
        result.exitCode = runCheck(*run, platform, console, commandLine);
    } catch (const ProcessEnded& ended) {
        result.exitCode = ended.exitCode;
    }
    EXPECT_TRUE(snapshot(platform) == before) << "the check changed the folder or told mavrel";
    EXPECT_EQ(changes(), changesBefore) << "the check asked the platform for a change";
    result.out = console.out;
    result.error = console.error;
    return result;
}

inline CheckResult check(const Fixture& fixture, const std::vector<std::string>& arguments, const std::string& input = "") {
    MemoryPlatform platform;
    fixture.build(platform);
    return check(platform, arguments, input);
}

// The list that a real run over the same fixture writes.
inline std::string realRunList(const Fixture& fixture, const std::string& commandLineRules = "") {
    MemoryPlatform platform;
    fixture.build(platform);
    platform.arguments = commandLineRules;
    auto run = std::make_unique<ScanRun>();
    initRun(*run, platform);
    try {
        runToExitCode(*run, ProgressDisplays{});
    } catch (const ProcessEnded&) {
    }
    return platform.fileText("C:\\app\\data\\path");
}
