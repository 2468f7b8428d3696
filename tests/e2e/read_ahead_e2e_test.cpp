// End-to-end tests of the walk with folders read ahead on helper threads, against the real file
// system: a tree changed while it is walked gives a list that a walk on one thread could have
// given, and CANCEL in the middle of the read-ahead ends the run at once with the list as it was.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "scanner/ui/resources/progress_dialog_ids.h"
#include "tests/e2e/scanner_folder.h"

namespace {

using Lines = std::vector<std::string>;

class ReadAheadEndToEnd : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder.prepare(currentTestName())); }

    // tree\fNNN\sM with files in each: enough folders that the walk lasts while the test
    // changes the tree. Answers every path below tree, as the scanner spells it.
    std::set<std::string> makeTree(int top, int below, int files) {
        std::set<std::string> paths;
        for (int t = 0; t < top; ++t) {
            std::string topFolder = "tree\\f" + std::to_string(1000 + t);
            for (int b = 0; b < below; ++b) {
                std::string sub = topFolder + "\\s" + std::to_string(b);
                EXPECT_TRUE(folder.makeFolder(sub));
                paths.insert(".\\" + sub);
                for (int f = 0; f < files; ++f) {
                    std::string file = sub + "\\x" + std::to_string(f) + ".txt";
                    EXPECT_TRUE(folder.write(file, ""));
                    paths.insert(".\\" + file);
                }
            }
            paths.insert(".\\" + topFolder);
        }
        return paths;
    }

    ScannerFolder folder;
};

std::string parentOf(const std::string& path) { return path.substr(0, path.rfind('\\')); }

bool isBelow(const std::string& path, const std::string& folderPath) {
    return path.compare(0, folderPath.size() + 1, folderPath + "\\") == 0;
}

TEST_F(ReadAheadEndToEnd, ATreeChangedWhileItIsWalkedGivesAListThatAWalkOnOneThreadCouldHaveGiven) {
    const std::set<std::string> before = makeTree(120, 4, 3);
    // The tree walked again and again, so that the changes below fall into walks; the list keeps
    // each path's first place.
    std::string rules;
    for (int i = 0; i < 12; ++i) rules += ".\\tree,*\r\n";
    folder.rules(rules);
    folder.settings("ProgressShow=0\r\nPriorityStockCount=0\r\n");
    // The list of the tree as it was, from the walk on one thread: the order every list keeps.
    std::map<std::string, size_t> singleOrder;
    {
        HeldProcessors oneProcessor(1);
        ASSERT_TRUE(oneProcessor.held());
        ScanResult single = folder.run();
        ASSERT_TRUE(single.finished);
        ASSERT_EQ(single.exitCode, 0u);
        Lines lines = crlfLines(folder.pathList());
        ASSERT_EQ(std::set<std::string>(lines.begin(), lines.end()), before);
        for (size_t i = 0; i < lines.size(); ++i) singleOrder[lines[i]] = i;
    }
    folder.write("data\\path", "");

    // Folders removed and made ahead of the walk, from the last ones back, while it runs: one
    // change every 50 ms, over about a second. The pause only spreads the changes over the walks;
    // nothing waits on it.
    std::set<std::string> removed, made;
    ui::Process& scanner = folder.start();
    ASSERT_NE(scanner.id, 0u);
    for (int t = 119; t >= 60; t -= 3) {
        std::string top = "tree\\f" + std::to_string(1000 + t);
        if (files::removeTree(folder.at(top))) removed.insert(".\\" + top);
        std::string fresh = "tree\\f" + std::to_string(1000 + t - 1) + "\\new";
        if (folder.makeFolder(fresh) && folder.write(fresh + "\\n.txt", "")) {
            made.insert(".\\" + fresh);
            made.insert(".\\" + fresh + "\\n.txt");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    DWORD exitCode = 99;
    ASSERT_TRUE(ui::waitForExit(scanner, scannerTimeoutMs, exitCode)) << "the scanner hung";
    ASSERT_EQ(exitCode, 0u);
    ASSERT_FALSE(removed.empty());

    Lines lines = crlfLines(folder.pathList());
    std::set<std::string> listed;
    size_t lastUntouched = 0;
    bool first = true;
    for (const std::string& line : lines) {
        SCOPED_TRACE(line);
        EXPECT_TRUE(listed.insert(line).second) << "listed twice";
        EXPECT_TRUE(before.count(line) || made.count(line)) << "never in the tree";
        // A folder's entries come from its listing, so the folder itself was listed first.
        const std::string parent = parentOf(line);
        if (parent != ".\\tree") {
            EXPECT_TRUE(listed.count(parent)) << "listed without its folder";
        }
        auto single = singleOrder.find(line);
        if (single != singleOrder.end()) {
            EXPECT_TRUE(first || single->second > lastUntouched) << "out of the walk's order";
            lastUntouched = single->second;
            first = false;
        }
    }
    // Whatever no change touched is all there.
    for (const std::string& path : before) {
        bool touched = false;
        for (const std::string& gone : removed) touched = touched || path == gone || isBelow(path, gone);
        if (!touched) {
            EXPECT_TRUE(listed.count(path)) << path << " was left out";
        }
    }
}

TEST_F(ReadAheadEndToEnd, CancelWhileFoldersAreReadAheadEndsTheRunAtOnceWithTheListUnchanged) {
    makeTree(150, 6, 2);
    // Walked again and again, so that the dialog is still scanning when CANCEL comes.
    std::string rules;
    for (int i = 0; i < 20; ++i) rules += ".\\tree,*\r\n";
    folder.rules(rules);
    folder.settings("PriorityStockCount=0\r\n");
    const std::string oldList = "C:\\old\\one\r\n";
    folder.write("data\\path", oldList);
    for (int trial = 0; trial < 3; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        ui::Process& scanner = folder.start();
        HWND dialog = nullptr;
        ASSERT_TRUE(ui::waitForWindow(scanner.id, "#32770", ui::defaultTimeoutMs, dialog));
        HWND status = GetDlgItem(dialog, IDC_STATUS_TEXT);
        // Some way into the walk, with helpers reading ahead: the shown count has passed a mark.
        const int mark = 3000 * (trial + 1);
        ASSERT_TRUE(ui::waitUntil([&] { return std::atoi(ui::windowText(status).c_str()) >= mark ? 1 : 0; }));
        DWORD pressed = GetTickCount();
        ASSERT_TRUE(ui::pressButton(dialog, IDC_CANCEL_BUTTON));
        DWORD exitCode = 99;
        ASSERT_TRUE(ui::waitForExit(scanner, scannerTimeoutMs, exitCode)) << "the scanner hung after CANCEL";
        DWORD answered = GetTickCount() - pressed;
        EXPECT_EQ(exitCode, 0u);
        EXPECT_LT(answered, 2000u) << "CANCEL took " << answered << " ms";
        std::printf("CANCEL during a read-ahead: the process ended %lu ms after the click was posted.\n",
                    static_cast<unsigned long>(answered));
        EXPECT_EQ(folder.pathList(), oldList);
    }
}

}  // namespace
