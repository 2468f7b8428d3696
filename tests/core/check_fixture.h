// The check of the rules on the in-memory platform: standard streams in memory, and a program
// folder C:\app built the same way for a check and for a real run.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "rule_checker/core/rule_check.h"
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

    void build(MemoryPlatform& platform) const {
        platform.addFolder("C:\\app\\data");
        platform.setCurrentFolder("C:\\app");
        platform.addFile("C:\\app\\ScanRule.ini", rules);
        platform.addFile("C:\\app\\mavrelScan.ini", "[GENERAL]\r\n" + settings);
        if (withOldList) platform.addFile("C:\\app\\data\\path", oldList);
        for (const std::string& folder : folders) platform.addFolder(folder);
        for (const std::string& file : files) platform.addFile(file);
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

