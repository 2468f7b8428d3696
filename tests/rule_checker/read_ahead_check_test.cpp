// The check beside the run over seeded random folders, with folders read ahead by one helper and
// by four: the check's list is the run's, byte for byte, whatever the helpers.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "rule_checker/core/rule_check.h"
#include "scanner/core/scan_run.h"
#include "tests/core/memory_platform.h"
#include "tests/core/random_tree.h"
#include "tests/rule_checker/check_fixture.h"

namespace {

std::string runList(unsigned seed, uint32_t processors) {
    RandomRun run = runRandomFolder(seed, processors);
    EXPECT_EQ(run.helpersLeft, 0);
    return run.list;
}

// The check's --list over the random folder, with settingsKey added to its settings when given;
// started counts the helper threads it started.
std::string checkedList(unsigned seed, uint32_t processors, const std::string& settingsKey = "",
                        int* started = nullptr) {
    MemoryPlatform platform;
    randomFolder(seed, platform);
    platform.processors = processors;
    if (!settingsKey.empty()) {
        platform.addFile("C:\\app\\mavrelScan.ini",
                         "[GENERAL]\r\nProgressShow=0\r\nPriorityStockCount=2\r\n" + settingsKey + "\r\n");
    }
    MemoryConsole console;
    CheckArgument list{"--list", true};
    CheckCommandLine commandLine;
    commandLine.arguments = &list;
    commandLine.count = 1;
    auto run = std::make_unique<ScanRun>();
    runCheck(*run, platform, console, commandLine);
    if (settingsKey.empty()) {
        EXPECT_GT(platform.calls(Call::listFolder), processors > 1 ? 0 : -1);
    }
    EXPECT_EQ(platform.runningHelpers(), 0);
    if (started) *started = platform.calls(Call::startHelper);
    return console.out;
}

TEST(ReadAheadCheckTest, TheCheckListsWhatTheRunWritesWithOneHelperAndWithFour) {
    for (unsigned seed = 201; seed <= 204; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const std::string alone = runList(seed, 1);
        ASSERT_FALSE(alone.empty());
        EXPECT_EQ(checkedList(seed, 1), alone);
        for (uint32_t processors : {2u, 5u}) {
            SCOPED_TRACE(std::to_string(processors - 1) + " helpers");
            EXPECT_EQ(checkedList(seed, processors), alone);
            EXPECT_EQ(runList(seed, processors), alone);
        }
    }
}

// The check is the run's own pipeline over the same settings, so a count of helpers there holds
// for it as for the run, over what the machine would give.
TEST(ReadAheadCheckTest, TheCheckStartsTheHelpersTheSettingsAskFor) {
    struct Row {
        const char* key;
        uint32_t processors;
        int started;
    };
    const std::string alone = runList(205, 1);
    for (Row row : {Row{"ReadAheadHelpers=0", 5, 0}, Row{"ReadAheadHelpers=1", 1, 1}, Row{"ReadAheadHelpers=8", 2, 8}}) {
        SCOPED_TRACE(std::string(row.key) + " on " + std::to_string(row.processors) + " processors");
        int started = -1;
        EXPECT_EQ(checkedList(205, row.processors, row.key, &started), alone);
        EXPECT_EQ(started, row.started);
    }
}

}  // namespace
