// A seeded random program folder for the tests of the walk with folders read ahead: a tree below
// C:\t with the kinds of folder a walk must get right, and tree rules with skip folders over it.
#pragma once

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "scanner/core/progress_display.h"
#include "scanner/core/run_pipeline.h"
#include "scanner/core/run_sequence.h"
#include "scanner/core/scan_run.h"
#include "scanner/core/scanners.h"
#include "tests/core/memory_platform.h"

// A seeded random tree below C:\t: nested folders of files, folders that cannot be listed, links
// back up and out, names the code page lacks, paths near the length limit and a folder too large
// for a read-ahead buffer; and tree rules with skip folders over it.
struct RandomTree {
    std::mt19937 random;
    std::vector<std::string> folders;
    std::string rules;

    explicit RandomTree(unsigned seed) : random(seed) {}
    int below(int n) { return int(random() % unsigned(n)); }

    std::string name() {
        static const char* const words[] = {"alpha", "Beta", "GAMMA", "delta", "eps", "zeta", "Eta", "theta"};
        static const char* const extensions[] = {".txt", ".exe", "", ".TXT", ".log"};
        return std::string(words[below(8)]) + std::to_string(below(40)) + extensions[below(5)];
    }

    void fill(MemoryPlatform& platform, const std::string& folder, int depth) {
        folders.push_back(folder);
        platform.addFolder(folder);
        int files = below(7);
        for (int i = 0; i < files; ++i) platform.addFile(folder + "\\" + name());
        if (below(9) == 0) platform.addForeignEntry(folder, "\xed\x95\x9c" + std::to_string(below(9)), "", below(2) == 0);
        if (depth >= 6) return;
        int subfolders = depth == 0 ? 3 + below(3) : below(4);
        for (int i = 0; i < subfolders; ++i) {
            std::string sub = folder + "\\" + name() + "_d";
            if (platform.exists(sub)) continue;
            fill(platform, sub, depth + 1);
            if (below(10) == 0) platform.makeUnlistable(sub);
        }
        if (below(12) == 0) platform.addFolderLink(folder + "\\up_link", "C:\\t");
        if (below(12) == 0) platform.addFolderLink(folder + "\\out_link", "C:\\outside");
    }

    void build(MemoryPlatform& platform) {
        platform.addFile("C:\\outside\\o.txt");
        platform.addFile("C:\\outside\\deeper\\p.txt");
        fill(platform, "C:\\t", 0);
        // A folder whose listing is larger than a read-ahead buffer, with a folder inside.
        std::string wide = "C:\\t\\wide";
        for (int i = 0; i < 560; ++i) platform.addFile(wide + "\\" + std::to_string(i) + std::string(110, 'w') + ".txt");
        platform.addFile(wide + "\\inner_d\\in.txt");
        // A chain that passes the path length limit.
        std::string deep = "C:\\t\\long";
        while (deep.size() < 530) {
            deep += "\\" + std::string(40, char('a' + below(26)));
            platform.addFile(deep + "\\x.txt");
        }
        const std::string skip = folders[size_t(below(int(folders.size())))];
        rules = "C:\\t,*.txt,\\\r\n-" + skip + "\r\n*C:\\t,*\r\nC:\\t\\" + "nothing,*\r\nC:\\outside,*\r\n";
        if (below(2)) rules += "C:\\t,*.exe\r\n";
    }
};

// The scan stage over a random tree's rules, as a run makes it: the flat rules in their place
// and then the tree rules, with the skip folders.
inline void scanRandomRules(ScanContext& scan, const std::string& rules) {
    StringList specs, skipFolders;
    create(specs, scan.heap, 2);
    create(skipFolders, scan.heap, 2);
    for (size_t at = 0; at < rules.size();) {
        size_t end = rules.find("\r\n", at);
        std::string line = rules.substr(at, end - at);
        at = end + 2;
        if (line[0] == '-') {
            append(skipFolders, line.c_str() + 1);
        } else if (line[0] == '*') {
            scanFlat(scan, line.data() + 1);
        } else {
            append(specs, line.c_str());
        }
    }
    scanTrees(scan, specs, skipFolders);
}

// The whole program folder C:\app over a random tree: its rules, settings and old list.
inline void randomFolder(unsigned seed, MemoryPlatform& platform) {
    RandomTree tree(seed);
    tree.build(platform);
    platform.addFolder("C:\\app\\data");
    platform.setCurrentFolder("C:\\app");
    platform.addFile("C:\\app\\ScanRule.ini", tree.rules + "!*eps*\r\n+C:\\literal\r\n");
    platform.addFile("C:\\app\\mavrelScan.ini", "[GENERAL]\r\nProgressShow=0\r\nPriorityStockCount=2\r\n");
    platform.addFile("C:\\app\\data\\path", "C:\\outside\\o.txt\r\nC:\\gone\r\n");
}

// A whole run of the random program folder on a machine of processors.
struct RandomRun {
    int exitCode = -1;
    std::string list;
    std::vector<std::string> debugLines;
    int helpersLeft = 0;  // helper threads still running after the run
};

inline RandomRun runRandomFolder(unsigned seed, uint32_t processors) {
    RandomRun seen;
    MemoryPlatform platform;
    randomFolder(seed, platform);
    platform.processors = processors;
    auto run = std::make_unique<ScanRun>();
    initRun(*run, platform);
    try {
        seen.exitCode = runToExitCode(*run, ProgressDisplays{});
    } catch (const ProcessEnded& ended) {
        seen.exitCode = ended.exitCode;
    }
    seen.list = platform.fileText("C:\\app\\data\\path");
    seen.debugLines = platform.debugLines;
    seen.helpersLeft = platform.runningHelpers();
    return seen;
}
