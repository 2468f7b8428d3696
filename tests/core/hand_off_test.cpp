// Tests of the hand-off to the main application and its restart.
#include <gtest/gtest.h>

#include <gmock/gmock.h>

#include <ostream>
#include <string>
#include <vector>

#include "scanner/core/hand_off.h"
#include "tests/core/run_fixture.h"

namespace {

using ::testing::ElementsAre;

// Runs the whole program on the in-memory platform and checks how it asks an open main application
// to close, waits for it and starts it again. Each row sets up the window and an optional failing
// post before the run, then compares the posts, sleeps and started programs recorded by the
// platform.
class HandOffTest : public ::testing::Test, public RunOnMemory {
protected:
    void SetUp() override {
        // Without rules there is nothing to scan, which leaves the hand-off as the part under
        // test.
        rules("");
        settings("ProgressShow=0\r\nmavrelCommandLine=.\\mavrel.exe -restarted\r\n");
    }
};

// How the hand-off goes with a main application that closes after a number of looks (or none at
// all), when the first post of the close request fails or not.
struct HandOffCase {
    const char* name;
    bool running;
    // The expected sleeps are one more than this when the first post succeeds: 3 looks give 4
    // sleeps, 0 give 1.
    int closeAfterLooks;
    bool firstPostFails;
    // Counts failed attempts too, so a failed first post gives 2 calls but a single posted
    // message.
    int postCalls;
    std::vector<uint32_t> sleeps;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in failures instead
// of its raw bytes.
void PrintTo(const HandOffCase& row, std::ostream* out) { *out << row.name; }

// Adds only the parameter interface, since HandOffTest already brings in the Test base class.
class HandOffCaseTest : public HandOffTest, public ::testing::WithParamInterface<HandOffCase> {};

TEST_P(HandOffCaseTest, AsksOnceWaitsOnceASecondAndRestartsWhatItClosed) {
    const HandOffCase& row = GetParam();
    if (row.running) platform.openMainWindow(row.closeAfterLooks);
    if (row.firstPostFails) platform.failNext(Call::postMessage, 1);
    EXPECT_EQ(runToEnd(), 0);
    EXPECT_EQ(run->handOff, row.running ? AppHandOff::closed : AppHandOff::notRunning);
    EXPECT_EQ(platform.calls(Call::postMessage), row.postCalls);
    if (row.running) {
        EXPECT_THAT(platform.postedMessages, ElementsAre(WM_CLOSE_FOR_SCAN));
        EXPECT_THAT(platform.startedPrograms, ElementsAre(".\\mavrel.exe -restarted"));
    } else {
        EXPECT_TRUE(platform.postedMessages.empty());
        EXPECT_TRUE(platform.startedPrograms.empty());
    }
    EXPECT_FALSE(platform.mainWindowOpen());
    // Compares the number of pauses as well as their lengths, so one look too many fails here.
    EXPECT_EQ(platform.sleeps, row.sleeps);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HandOffCaseTest,
    ::testing::Values(
        HandOffCase{"WithoutTheMainApplicationPausesOnceAndStartsNothing", false, 0, false, 0, {1000}},
        HandOffCase{"AMainApplicationThatClosesAtOnceIsAwaitedOneSecondMoreAndRestarted", true, 0, false, 1, {1000}},
        HandOffCase{"ASlowMainApplicationIsLookedForOnceASecondUntilItIsGone", true, 3, false, 1,
                    {1000, 1000, 1000, 1000}},
        HandOffCase{"ACloseRequestThatCouldNotBePostedIsPostedAgainAtTheNextLook", true, 0, true, 2, {1000, 1000}},
        HandOffCase{"AfterOnePostHasGoneThroughNothingMoreIsPosted", true, 5, false, 1,
                    {1000, 1000, 1000, 1000, 1000, 1000}}),
    [](const ::testing::TestParamInfo<HandOffCase>& row) { return std::string(row.param.name); });

}  // namespace
