// Tests of the hand-off to the main application and its restart.
#include <gtest/gtest.h>

#include <gmock/gmock.h>

#include "scanner/core/hand_off.h"
#include "tests/core/run_fixture.h"

namespace {

using ::testing::ElementsAre;

class HandOffTest : public ::testing::Test, public RunOnMemory {
protected:
    void SetUp() override {
        rules("");
        settings("ProgressShow=0\r\nmavrelCommandLine=.\\mavrel.exe -restarted\r\n");
    }
};

TEST_F(HandOffTest, WithoutTheMainApplicationPausesOnceAndStartsNothing) {
    EXPECT_EQ(runToEnd(), 0);
    EXPECT_FALSE(run->appWasRunning);
    EXPECT_TRUE(platform.postedMessages.empty());
    EXPECT_THAT(platform.sleeps, ElementsAre(1000u));
    EXPECT_TRUE(platform.startedPrograms.empty());
}

TEST_F(HandOffTest, AMainApplicationThatClosesAtOnceIsAwaitedOneSecondMoreAndRestarted) {
    platform.openMainWindow(0);
    EXPECT_EQ(runToEnd(), 0);
    EXPECT_TRUE(run->appWasRunning);
    EXPECT_THAT(platform.postedMessages, ElementsAre(0x8004u));
    EXPECT_THAT(platform.sleeps, ElementsAre(1000u));
    EXPECT_THAT(platform.startedPrograms, ElementsAre(".\\mavrel.exe -restarted"));
}

TEST_F(HandOffTest, ASlowMainApplicationIsLookedForOnceASecondUntilItIsGone) {
    platform.openMainWindow(3);
    EXPECT_EQ(runToEnd(), 0);
    EXPECT_THAT(platform.postedMessages, ElementsAre(0x8004u));
    EXPECT_THAT(platform.sleeps, ElementsAre(1000u, 1000u, 1000u, 1000u));
    EXPECT_FALSE(platform.mainWindowOpen());
    EXPECT_EQ(platform.startedPrograms.size(), 1u);
}

TEST_F(HandOffTest, ACloseRequestThatCouldNotBePostedIsPostedAgainAtTheNextLook) {
    platform.openMainWindow(0);
    platform.failNext(Call::postMessage, 1);
    EXPECT_EQ(runToEnd(), 0);
    EXPECT_THAT(platform.postedMessages, ElementsAre(0x8004u));
    EXPECT_FALSE(platform.mainWindowOpen());
    EXPECT_THAT(platform.sleeps, ElementsAre(1000u, 1000u));
    EXPECT_THAT(platform.startedPrograms, ElementsAre(".\\mavrel.exe -restarted"));
}

TEST_F(HandOffTest, AfterOnePostHasGoneThroughNothingMoreIsPosted) {
    platform.openMainWindow(3);
    EXPECT_EQ(runToEnd(), 0);
    EXPECT_EQ(platform.calls(Call::postMessage), 1);
    EXPECT_THAT(platform.postedMessages, ElementsAre(0x8004u));
}

// An unattended run must tell a failed restart without waiting for a click: the list is replaced
// and the settings saved as in any run, and the exit code says that mavrel is not running.
TEST_F(HandOffTest, ARestartThatFailsIsToldOnTheDebugOutputAndEndsWithFive) {
    rules("+new\r\n");
    oldPathList("old\r\n");
    platform.openMainWindow(0);
    platform.failNext(Call::startProgram);
    EXPECT_EQ(runToEnd(), 5);
    EXPECT_THAT(platform.debugLines,
                ElementsAre("mavrelScan: mavrel could not be started again with \".\\mavrel.exe -restarted\".\n"));
    EXPECT_TRUE(platform.boxes.empty());
    EXPECT_EQ(pathList(), "new\r\n");
    EXPECT_EQ(saved("mavrelCommandLine"), ".\\mavrel.exe -restarted");
}

TEST_F(HandOffTest, AListThatWasNotReplacedOutranksAFailedRestart) {
    rules("+new\r\n");
    oldPathList("old\r\n");
    platform.openMainWindow(0);
    platform.failNext(Call::replaceFile);
    platform.failNext(Call::startProgram);
    EXPECT_EQ(runToEnd(), 2);
    EXPECT_EQ(pathList(), "old\r\n");
    EXPECT_EQ(platform.debugLines.size(), 1u);
    EXPECT_TRUE(platform.boxes.empty());
}

TEST_F(HandOffTest, TheListIsReplacedWhileTheMainApplicationIsClosedAndSettingsSavedLast) {
    rules("+new\r\n");
    oldPathList("old\r\n");
    platform.addFile("C:\\app\\mavrelScan.ini", "[GENERAL]\r\nProgressShow=0\r\n");
    platform.openMainWindow(1);
    std::string listAtClose, listAtRestart, settingsAtRestart;
    platform.onPostMessage = [&] { listAtClose = pathList(); };
    platform.onStartProgram = [&] {
        listAtRestart = pathList();
        settingsAtRestart = platform.fileText("C:\\app\\mavrelScan.ini");
    };
    EXPECT_EQ(runToEnd(), 0);
    EXPECT_EQ(listAtClose, "old\r\n");
    EXPECT_EQ(listAtRestart, "new\r\n");
    EXPECT_EQ(settingsAtRestart, "[GENERAL]\r\nProgressShow=0\r\n");
    EXPECT_EQ(saved("HashSize"), "9973");
}

}  // namespace
