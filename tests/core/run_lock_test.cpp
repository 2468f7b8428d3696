// Tests of the lock that lets one run at a time work in a program folder: its name, and the part
// of the run it covers.
#include <gtest/gtest.h>

#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "scanner/core/run_lock.h"
#include "tests/core/run_fixture.h"

namespace {

using ::testing::ElementsAre;

std::string nameFor(MemoryPlatform& platform, const std::string& folder) {
    char name[runLockNameSize];
    runLockName(platform, folder.c_str(), name);
    return name;
}

TEST(RunLockName, IsThePrefixAndSixteenHexDigitsWhateverTheFolder) {
    MemoryPlatform platform;
    for (const std::string& folder : {std::string("C:\\app"), std::string("C:\\"), std::string(519, 'x'),
                                      std::string("\\\\server\\share\\\x95\x5C")}) {
        SCOPED_TRACE(folder);
        // Regular expressions of GoogleTest on Windows know no classes or counts.
        std::string name = nameFor(platform, folder);
        ASSERT_EQ(name.size(), runLockNameSize - 1);
        EXPECT_EQ(name.substr(0, 11), "mavrelScan-");
        EXPECT_EQ(name.find_first_not_of("0123456789abcdef", 11), std::string::npos) << name;
    }
}

TEST(RunLockName, SpellingsThatDifferInLetterCaseOnlyShareTheName) {
    MemoryPlatform platform;
    const std::string app = nameFor(platform, "C:\\Tools\\mavrel");
    EXPECT_EQ(nameFor(platform, "c:\\tools\\MAVREL"), app);
    EXPECT_EQ(nameFor(platform, "C:\\TOOLS\\Mavrel"), app);
    for (const char* other : {"C:\\Tools\\mavrel2", "C:\\Tools\\mavre", "D:\\Tools\\mavrel", "C:\\Tools\\mavrel\\data"}) {
        SCOPED_TRACE(other);
        EXPECT_NE(nameFor(platform, other), app);
    }
}

class RunLockTest : public ::testing::Test, public RunOnMemory {};

// A run that waited must read what the run before it wrote: the settings, the rules and the old
// list. So nothing is read before the lock is held, and the lock is let go only after the list
// is replaced, mavrel started again and the settings saved.
TEST_F(RunLockTest, CoversTheRunFromTheFirstReadToTheSavedSettings) {
    rules("+new\r\n");
    settings("ProgressShow=0\r\n");
    oldPathList("old\r\n");
    platform.openMainWindow(0);
    int readsBeforeHold = -1;
    std::string listAtRelease, settingsAtRelease;
    size_t startsAtRelease = 0;
    platform.onHoldLock = [&] {
        readsBeforeHold = platform.calls(Call::profileInt) + platform.calls(Call::profileText) +
                          platform.calls(Call::openForReading) + platform.calls(Call::pathExists);
    };
    platform.onReleaseLock = [&] {
        listAtRelease = pathList();
        settingsAtRelease = saved("HashSize");
        startsAtRelease = platform.startedPrograms.size();
    };
    EXPECT_EQ(runToEnd(), 0);
    EXPECT_EQ(readsBeforeHold, 0);
    EXPECT_EQ(listAtRelease, "new\r\n");
    EXPECT_EQ(settingsAtRelease, "9973");
    EXPECT_EQ(startsAtRelease, 1u);
    const std::string name = nameFor(platform, "C:\\app");
    EXPECT_THAT(platform.lockEvents, ElementsAre("hold " + name, "release " + name));
}

TEST_F(RunLockTest, ARunThatEndsAtItsStartChecksLetsTheLockGo) {
    // No ScanRule.ini: the run ends after its message.
    EXPECT_EQ(runToEnd(), 0);
    ASSERT_EQ(platform.boxes.size(), 1u);
    EXPECT_EQ(platform.lockEvents.size(), 2u);
    EXPECT_EQ(platform.heldLocks(), 0u);
}

TEST_F(RunLockTest, AFolderTooLongForItsFilesIsRefusedBeforeTheLock) {
    platform.programFolderPath = "C:\\" + std::string(505, 'a');
    platform.addFolder(platform.programFolderPath);
    EXPECT_EQ(runToEnd(), 4);
    EXPECT_TRUE(platform.lockEvents.empty());
}

TEST_F(RunLockTest, ALockThatCannotBeHadIsToldAndTheRunGoesOnWithoutIt) {
    rules("+new\r\n");
    settings("ProgressShow=0\r\n");
    platform.failNext(Call::holdLock);
    EXPECT_EQ(runToEnd(), 0);
    EXPECT_THAT(platform.debugLines,
                ElementsAre("mavrelScan: the lock of this program folder cannot be had; this run does not wait for "
                            "others.\n"));
    EXPECT_EQ(pathList(), "new\r\n");
    EXPECT_EQ(saved("HashSize"), "9973");
}

}  // namespace
