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

std::string checkedList(unsigned seed, uint32_t processors) {
    MemoryPlatform platform;
    randomFolder(seed, platform);
    platform.processors = processors;
    MemoryConsole console;
    CheckArgument list{"--list", true};
    CheckCommandLine commandLine;
    commandLine.arguments = &list;
    commandLine.count = 1;
    auto run = std::make_unique<ScanRun>();
    runCheck(*run, platform, console, commandLine);
    EXPECT_GT(platform.calls(Call::listFolder), processors > 1 ? 0 : -1);
    EXPECT_EQ(platform.runningHelpers(), 0);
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

}  // namespace
