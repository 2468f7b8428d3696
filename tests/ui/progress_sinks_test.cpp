// Tests of the progress sinks on the in-memory platform: which ticks show, what the bar gets,
// how often the pump looks at the queue and how far the painted screen may lag.
#include <gtest/gtest.h>

#include <gmock/gmock.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "scanner/core/scan_run.h"
#include "scanner/ui/progress_sinks.h"
#include "tests/core/memory_platform.h"
#include "tests/core/run_fixture.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Lines = std::vector<std::string>;

// The dialog's controls as the user would see them: what they hold, and what was last painted.
class FakeControls final : public ProgressControls {
public:
    void setBar(uint16_t maximum, int stepSize) override {
        barMaximum = maximum;
        step = stepSize;
    }
    void showStatus(const char* text) override {
        status = text;
        statusHistory.push_back(text);
        stale = true;
    }
    void stepBar() override {
        position += step;
        stale = true;
    }
    int behind() override { return stale ? 1 : 0; }
    void paint() override {
        paintedStatus = status;
        paintedPosition = position;
        if (clock) paintedAt = *clock;
        ++paints;
        stale = false;
    }

    int barMaximum = -1;
    int step = 0;
    int position = 0;
    std::string status;
    Lines statusHistory;
    bool stale = false;
    std::string paintedStatus;
    int paintedPosition = 0;
    int paints = 0;
    const uint32_t* clock = nullptr;
    uint32_t paintedAt = 0;
};

class SinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        initRun(*run, platform);
        run->settings.ProgressUpdatePer = 8;
        run->settings.ProgressMax = 1000;
    }

    MemoryPlatform platform;
    std::unique_ptr<ScanRun> run = std::make_unique<ScanRun>();
    FakeControls controls;
};

enum class SinkKind { dialog, title };

struct ShownTicks {
    const char* name;
    SinkKind sink;
    int updatePer;
    int ticks;
    Lines shown;
};

class ShownTicksTest : public SinkTest, public ::testing::WithParamInterface<ShownTicks> {};

TEST_P(ShownTicksTest, EveryUpdatePerthTickShowsItsCountAndPath) {
    const ShownTicks& row = GetParam();
    run->settings.ProgressUpdatePer = row.updatePer;
    platform.openMainWindow();
    DialogProgress dialog(*run, controls);
    dialog.prepareBar();
    TitleProgress title(*run);
    ProgressSink& sink = row.sink == SinkKind::dialog ? static_cast<ProgressSink&>(dialog) : title;

    for (int i = 1; i <= row.ticks; ++i) {
        sink.tick("path");
        if (row.sink == SinkKind::dialog) {
            // Between two shown ticks nothing changes: the bar stands at the count rounded down.
            SCOPED_TRACE("after tick " + std::to_string(i));
            EXPECT_EQ(controls.position, i / row.updatePer * row.updatePer);
        }
    }

    EXPECT_EQ(row.sink == SinkKind::dialog ? dialog.ticks() : title.ticks(), row.ticks);
    const Lines& shown = row.sink == SinkKind::dialog ? controls.statusHistory : platform.titleHistory;
    EXPECT_EQ(shown, row.shown);
    if (row.sink == SinkKind::title) {
        // The main window is needed, and looked up, only for a tick that shows.
        EXPECT_EQ(platform.windowLookups, int(row.shown.size()));
        EXPECT_THAT(controls.statusHistory, IsEmpty());
    } else {
        EXPECT_THAT(platform.titleHistory, IsEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sinks, ShownTicksTest,
    ::testing::Values(
        ShownTicks{"DialogEveryEighth", SinkKind::dialog, 8, 30, {"8 path", "16 path", "24 path"}},
        ShownTicks{"DialogFewerThanUpdatePer", SinkKind::dialog, 8, 7, {}},
        ShownTicks{"DialogEveryTick", SinkKind::dialog, 1, 3, {"1 path", "2 path", "3 path"}},
        ShownTicks{"TitleEveryEighth", SinkKind::title, 8, 30, {"8 path", "16 path", "24 path"}},
        ShownTicks{"TitleEveryThird", SinkKind::title, 3, 7, {"3 path", "6 path"}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(SinkTest, TitleTicksWithoutMainApplicationCountAndShowNothing) {
    TitleProgress title(*run);
    for (int i = 0; i < 20; ++i) title.tick("C:\\tree\\a.txt");
    EXPECT_EQ(title.ticks(), 20);
    EXPECT_THAT(platform.titleHistory, IsEmpty());
    EXPECT_EQ(platform.windowLookups, 2);
}

TEST_F(SinkTest, TheLongestPathIsShownWhole) {
    std::string path = "C:\\" + std::string(maxTextLength - 3, 'p');
    DialogProgress dialog(*run, controls);
    for (int i = 0; i < 8; ++i) dialog.tick(path.c_str());
    EXPECT_THAT(controls.statusHistory, ElementsAre("8 " + path));
}

TEST_F(SinkTest, TheBarGetsTheLowSixteenBitsOfProgressMaxAndStepsByUpdatePer) {
    struct Row {
        int progressMax;
        int barMaximum;
    };
    for (Row row : {Row{1000, 1000}, Row{65535, 65535}, Row{65536, 0}, Row{70000, 4464}, Row{-1, 65535}}) {
        SCOPED_TRACE("ProgressMax " + std::to_string(row.progressMax));
        run->settings.ProgressMax = row.progressMax;
        run->settings.ProgressUpdatePer = 5;
        DialogProgress dialog(*run, controls);
        dialog.prepareBar();
        EXPECT_EQ(controls.barMaximum, row.barMaximum);
        EXPECT_EQ(controls.step, 5);
    }
}

TEST_F(SinkTest, PumpLooksAtTheQueueOnlyEveryFewMillisecondsWhileItIsEmpty) {
    MessagePump pump(platform);
    platform.ticks = 0xFFFFFFFE;  // the clock wraps around during the test
    for (int i = 0; i < 100; ++i) pump.pump(0);
    EXPECT_EQ(platform.pumpCalls, 1);

    platform.ticks += pumpLookIntervalMs - 1;
    for (int i = 0; i < 100; ++i) pump.pump(0);
    EXPECT_EQ(platform.pumpCalls, 1);

    platform.ticks += 1;
    for (int i = 0; i < 100; ++i) pump.pump(0);
    EXPECT_EQ(platform.pumpCalls, 2);
}

TEST_F(SinkTest, PumpTakesOneMessagePerCallWhileMessagesKeepComing) {
    MessagePump pump(platform);
    platform.waitingMessages = 5;
    for (int i = 0; i < 3; ++i) pump.pump(0);
    EXPECT_EQ(platform.waitingMessages, 2);
    for (int i = 0; i < 20; ++i) pump.pump(0);
    // Five calls took the five messages, the sixth found the queue empty, and the clock has
    // not moved since.
    EXPECT_EQ(platform.waitingMessages, 0);
    EXPECT_EQ(platform.pumpCalls, 6);
}

TEST_F(SinkTest, PumpStopsLookingOnceItHasMetTheQuitMessage) {
    MessagePump pump(platform);
    platform.waitingMessages = 2;
    for (int i = 0; i < 2; ++i) pump.pump(0);
    platform.quitWaiting = true;
    pump.pump(0);
    EXPECT_EQ(platform.pumpCalls, 3);
    for (int i = 0; i < 20; ++i) {
        platform.ticks += pumpLookIntervalMs;
        pump.pump(0);
    }
    EXPECT_EQ(platform.pumpCalls, 3);
}

TEST_F(SinkTest, AScanWhoseQueueQuitsRunsToItsEndWithoutLooking) {
    // The quit message arrives in the middle of the walk: the scan goes on, and ticks still show.
    DialogProgress dialog(*run, controls);
    dialog.prepareBar();
    for (int i = 1; i <= 40; ++i) {
        if (i == 10) platform.quitWaiting = true;
        platform.ticks += pumpLookIntervalMs;
        dialog.pump();
        dialog.tick("C:\\tree\\x");
    }
    dialog.finish();
    EXPECT_EQ(platform.pumpCalls, 10);
    EXPECT_EQ(dialog.ticks(), 40);
    EXPECT_EQ(controls.paintedStatus, "40 C:\\tree\\x");
}

// A tree walk as the sinks see it: a pump per entry, a tick for every third entry, 1 ms of
// walk per 50 entries. The painted screen never falls more than a frame behind the controls,
// and it is painted at most once a frame.
TEST_F(SinkTest, ThePaintedScreenLagsTheControlsByAtMostAFrame) {
    run->settings.ProgressUpdatePer = 1;
    DialogProgress dialog(*run, controls);
    dialog.prepareBar();
    platform.ticks = 5000;
    const uint32_t start = platform.ticks;
    controls.clock = &platform.ticks;
    uint32_t longestLag = 0;
    for (int entry = 1; entry <= 20000; ++entry) {
        if (entry % 50 == 0) ++platform.ticks;
        dialog.pump();
        if (entry < 15000 && entry % 3 == 0) dialog.tick(("C:\\tree\\" + std::to_string(entry)).c_str());
        // A screen that is behind shows what the controls held when it was last painted.
        bool behind = controls.paintedStatus != controls.status || controls.paintedPosition != controls.position;
        if (behind) longestLag = std::max(longestLag, platform.ticks - controls.paintedAt);
    }
    EXPECT_LE(longestLag, paintFrameMs);
    EXPECT_LE(controls.paints, int((platform.ticks - start) / paintFrameMs) + 1);
    // The last ticks came after the last frame of the walk had been painted or not; the end of
    // the scan paints them.
    dialog.finish();
    EXPECT_EQ(controls.paintedStatus, "4999 C:\\tree\\14997");
    EXPECT_EQ(controls.paintedPosition, 4999);
}

TEST_F(SinkTest, NothingIsPaintedWhileNothingChanged) {
    DialogProgress dialog(*run, controls);
    for (int i = 0; i < 100; ++i) {
        platform.ticks += 10;
        dialog.pump();
    }
    dialog.finish();
    EXPECT_EQ(controls.paints, 0);
}

// The title sink over a whole run, as the program wires it.
class TitleRunTest : public RunOnMemory, public ::testing::Test {};

TEST_F(TitleRunTest, ATitleModeRunShowsEveryEighthMatchInTheMainWindowTitle) {
    settings("ProgressShow=1\r\nPriorityStockCount=0\r\n");
    for (int i = 1; i <= 20; ++i) platform.addFile("C:\\tree\\f" + std::to_string(100 + i) + ".txt");
    rules("C:\\tree,*.txt\r\n");
    platform.openMainWindow();
    // The sink the run made, kept to read its count after the run.
    static ProgressSink* made;
    made = nullptr;
    run->displays.titleProgress = [](ScanRun& scanRun) { return made = titleProgress(scanRun); };

    EXPECT_EQ(runToEnd(), 0);
    EXPECT_THAT(platform.titleHistory, ElementsAre("8 C:\\tree\\f108.txt", "16 C:\\tree\\f116.txt"));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(static_cast<TitleProgress*>(made)->ticks(), 20);
    EXPECT_EQ(saved("ProgressMax"), "(absent)");
}

}  // namespace
