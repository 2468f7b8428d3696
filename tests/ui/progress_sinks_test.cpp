// Tests of the progress sinks on the in-memory platform: which ticks show, what the bar gets,
// how often the pump looks at the queue, and how shown ticks reach a window once a frame.
#include <gtest/gtest.h>

#include <gmock/gmock.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "scanner/core/settings.h"
#include "scanner/ui/progress_sinks.h"
#include "tests/core/memory_platform.h"
#include "tests/core/run_fixture.h"
#include "tests/ui/memory_progress_bar.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Lines = std::vector<std::string>;

// The dialog's controls as a program that reads them sees them: the status text and a bar that
// behaves as the real one does, and every time the sink told them: "TEXT" for the status line,
// "@POSITION" for the bar.
class FakeControls final : public ProgressControls {
public:
    void setBar(const BarScale& scale) override {
        bar.setRange(scale.maximum);
        bar.setStep(scale.step);
        bar.setPosition(0);
    }
    void showText(const char* text) override {
        status = text;
        told.push_back(status);
        if (clock) shownAt = *clock;
    }
    void showPosition(int position) override {
        bar.setPosition(position);
        told.push_back("@" + std::to_string(bar.position));
    }
    int barSpan() override { return span; }

    MemoryProgressBar bar;
    std::string status;
    Lines told;
    // So wide that every position of the tests' ranges fills a pixel more than the one before.
    int span = 100000;
    const uint32_t* clock = nullptr;
    uint32_t shownAt = 0;
};

class SinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        settings.ProgressUpdatePer = 8;
        settings.ProgressMax = 1000;
    }

    // The texts the status line was given, in order.
    Lines statusTexts() const {
        Lines texts;
        for (const std::string& told : controls.told) {
            if (told[0] != '@') texts.push_back(told);
        }
        return texts;
    }

    MemoryPlatform platform;
    ScanSettings settings;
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

// A frame passes before every tick, so every shown tick reaches the window.
TEST_P(ShownTicksTest, EveryUpdatePerthTickShowsItsCountAndPath) {
    const ShownTicks& row = GetParam();
    settings.ProgressUpdatePer = row.updatePer;
    platform.openMainWindow();
    DialogProgress dialog(platform, settings, controls);
    dialog.prepareBar();
    TitleProgress title(platform, settings.ProgressUpdatePer);
    ProgressSink& sink = row.sink == SinkKind::dialog ? static_cast<ProgressSink&>(dialog) : title;

    for (int i = 1; i <= row.ticks; ++i) {
        platform.ticks += std::max(dialogFrameMs, titleFrameMs);
        sink.tick("path");
        if (row.sink == SinkKind::dialog) {
            // Between two shown ticks nothing changes: the bar stands at the count rounded down.
            SCOPED_TRACE("after tick " + std::to_string(i));
            EXPECT_EQ(controls.bar.position, i / row.updatePer * row.updatePer);
        }
    }
    sink.scanEnded();

    EXPECT_EQ(row.sink == SinkKind::dialog ? dialog.ticks() : title.ticks(), row.ticks);
    const Lines shown = row.sink == SinkKind::dialog ? statusTexts() : platform.titleHistory;
    EXPECT_EQ(shown, row.shown);
    if (row.sink == SinkKind::title) {
        // The main window is needed, and looked up, only for a title that is written.
        EXPECT_EQ(platform.windowLookups, int(row.shown.size()));
        EXPECT_THAT(controls.told, IsEmpty());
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

// What a scan does to a sink, step by step on a scripted clock, as words:
//   tN    N ticks, each for the path "C:\eK" with K the tick's number
//   p     one pump
//   +N    N milliseconds pass
//   +F    a frame of the sink passes; +F-N, N milliseconds less
//   open  the main application's window opens (the title sink's rows start without it unless
//         they say so)
//   end   the scan ends
struct FrameScript {
    const char* name;
    int updatePer;
    int progressMax;
    bool windowOpen;
    const char* script;
    // What reaches the window, in order: for the dialog its texts and the bar's positions.
    Lines dialogTold;
    Lines titles;
    // How often the title sink looked up the main window.
    int lookups;
    // How many pixels the dialog's bar spans.
    int barSpan = 100000;
};

class FrameTest : public SinkTest, public ::testing::WithParamInterface<FrameScript> {
protected:
    void play(ProgressSink& sink, uint32_t frameMs, const std::string& script) {
        std::istringstream words(script);
        std::string word;
        int tick = 0;
        while (words >> word) {
            if (word[0] == 't') {
                for (int i = std::stoi(word.substr(1)); i > 0; --i) sink.tick(("C:\\e" + std::to_string(++tick)).c_str());
            } else if (word == "p") {
                sink.pump();
            } else if (word.rfind("+F", 0) == 0) {
                platform.ticks += frameMs - (word.size() > 2 ? uint32_t(std::stoul(word.substr(3))) : 0u);
            } else if (word[0] == '+') {
                platform.ticks += uint32_t(std::stoul(word.substr(1)));
            } else if (word == "open") {
                platform.openMainWindow();
            } else if (word == "end") {
                sink.scanEnded();
            } else {
                FAIL() << "unknown word " << word;
            }
        }
    }
};

TEST_P(FrameTest, AWindowIsToldTheLatestShownTickAtMostOnceAFrame) {
    const FrameScript& row = GetParam();
    settings.ProgressUpdatePer = row.updatePer;
    settings.ProgressMax = row.progressMax;
    // The clock passes its wrap-around during the scripts. The title sink goes first: the
    // scripts may open the main window.
    const uint32_t start = 0xFFFFFFF0u;
    {
        SCOPED_TRACE("title");
        platform.ticks = start;
        if (row.windowOpen) platform.openMainWindow();
        TitleProgress title(platform, settings.ProgressUpdatePer);
        play(title, titleFrameMs, row.script);
        EXPECT_EQ(platform.titleHistory, row.titles);
        EXPECT_EQ(platform.windowLookups, row.lookups);
        EXPECT_THAT(controls.told, IsEmpty());
    }
    {
        SCOPED_TRACE("dialog");
        platform.ticks = start;
        controls.span = row.barSpan;
        DialogProgress dialog(platform, settings, controls);
        dialog.prepareBar();
        play(dialog, dialogFrameMs, row.script);
        EXPECT_EQ(controls.told, row.dialogTold);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sinks, FrameTest,
    ::testing::Values(
        // The first shown tick goes out at once; the next ones wait for the frame to pass and
        // then only the latest goes out.
        FrameScript{"TicksWithinAFrameGiveOneUpdateWithTheLatest", 8, 1000, true, "t8 t8 p +10 t8 p +F-11 p +1 p",
                    {"8 C:\\e8", "@8", "24 C:\\e24", "@24"}, {"8 C:\\e8", "24 C:\\e24"}, 2},
        FrameScript{"AFrameWithoutAShownTickGivesNoCall", 8, 1000, true, "t8 +F p +F p t7 +F p +100 p end",
                    {"8 C:\\e8", "@8"}, {"8 C:\\e8"}, 1},
        FrameScript{"NoShownTickNoCallAtAll", 8, 1000, true, "t7 +F p t0 end", {}, {}, 0},
        // Flat scans tick without pumping: a tick after the frame shows at once.
        FrameScript{"ATickAfterTheFrameShowsWithoutAPump", 8, 1000, true, "t8 +F t8 +F-1 t8 +1 t1",
                    {"8 C:\\e8", "@8", "16 C:\\e16", "@16", "24 C:\\e24", "@24"}, {"8 C:\\e8", "16 C:\\e16", "24 C:\\e24"},
                    3},
        FrameScript{"TheEndGivesWhatIsDueOnce", 8, 1000, true, "t8 t8 t8 p end end",
                    {"8 C:\\e8", "@8", "24 C:\\e24", "@24"}, {"8 C:\\e8", "24 C:\\e24"}, 2},
        FrameScript{"TheEndWithNothingDueGivesNothing", 8, 1000, true, "t8 t7 end", {"8 C:\\e8", "@8"}, {"8 C:\\e8"}, 1},
        // Range 0 ... 20, step 8: the third step would pass the end and goes round to 4.
        FrameScript{"TheBarGoesRoundPastItsEndAsItsOwnStepsWould", 8, 20, true, "t8 t8 t8 end",
                    {"8 C:\\e8", "@8", "24 C:\\e24", "@4"}, {"8 C:\\e8", "24 C:\\e24"}, 2},
        FrameScript{"TheBarOfAnEmptyRangeStaysAtZero", 4, 0, true, "t4 +F t4 end", {"4 C:\\e4", "8 C:\\e8"},
                    {"4 C:\\e4", "8 C:\\e8"}, 2},
        // Ten pixels for the range 0 ... 1000: position 8 fills none, 56 one, 64 still one. A
        // bar that would fill the same pixels waits; a frame that owes only such a bar tells
        // the status line nothing; the end puts the bar exactly.
        FrameScript{"ABarThatMovesLessThanAPixelWaitsAndTheEndPutsItExactly", 8, 1000, true,
                    "t8 +F p t48 +F p t8 +F p end", {"8 C:\\e8", "56 C:\\e56", "@56", "64 C:\\e64", "@64"},
                    {"8 C:\\e8", "16 C:\\e16", "56 C:\\e56", "64 C:\\e64"}, 4, 10},
        // A missing main window: the title is dropped, one look-up a frame; a window that opens
        // later gets the next one.
        FrameScript{"AMissingMainWindowDropsTheTitle", 8, 1000, false, "t8 t8 p +F p t8 +10 p open +F-10 p end",
                    {"8 C:\\e8", "@8", "16 C:\\e16", "@16", "24 C:\\e24", "@24"}, {"24 C:\\e24"}, 3}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(SinkTest, TitleTicksWithoutMainApplicationCountAndShowNothing) {
    TitleProgress title(platform, settings.ProgressUpdatePer);
    for (int i = 0; i < 20; ++i) {
        platform.ticks += titleFrameMs;
        title.tick("C:\\tree\\a.txt");
    }
    title.scanEnded();
    EXPECT_EQ(title.ticks(), 20);
    EXPECT_THAT(platform.titleHistory, IsEmpty());
    EXPECT_EQ(platform.windowLookups, 2);
}

TEST_F(SinkTest, TheLongestPathIsShownWhole) {
    std::string path = "C:\\" + std::string(maxTextLength - 3, 'p');
    DialogProgress dialog(platform, settings, controls);
    dialog.prepareBar();
    for (int i = 0; i < 8; ++i) dialog.tick(path.c_str());
    EXPECT_THAT(statusTexts(), ElementsAre("8 " + path));
}

TEST_F(SinkTest, TheBarGetsTheLowSixteenBitsOfProgressMaxAndStepsByUpdatePer) {
    struct Row {
        int progressMax;
        int barMaximum;
    };
    for (Row row : {Row{1000, 1000}, Row{65535, 65535}, Row{65536, 0}, Row{70000, 4464}, Row{-1, 65535}}) {
        SCOPED_TRACE("ProgressMax " + std::to_string(row.progressMax));
        settings.ProgressMax = row.progressMax;
        settings.ProgressUpdatePer = 5;
        DialogProgress dialog(platform, settings, controls);
        dialog.prepareBar();
        EXPECT_EQ(controls.bar.scale.maximum, row.barMaximum);
        EXPECT_EQ(controls.bar.scale.step, 5);
        EXPECT_EQ(controls.bar.position, 0);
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

TEST_F(SinkTest, ThePumpAnswersStopFromTheLookAfterCancelOn) {
    DialogProgress dialog(platform, settings, controls);
    dialog.prepareBar();
    EXPECT_EQ(dialog.pump(), ScanControl::goOn);
    dialog.cancel();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(dialog.pump(), ScanControl::stop);
    TitleProgress title(platform, settings.ProgressUpdatePer);
    EXPECT_EQ(title.pump(), ScanControl::goOn);
}

TEST_F(SinkTest, AScanWhoseQueueQuitsRunsToItsEndWithoutLooking) {
    // The quit message arrives in the middle of the walk: the scan goes on, and ticks still show.
    DialogProgress dialog(platform, settings, controls);
    dialog.prepareBar();
    for (int i = 1; i <= 40; ++i) {
        if (i == 10) platform.quitWaiting = true;
        platform.ticks += pumpLookIntervalMs;
        dialog.pump();
        dialog.tick("C:\\tree\\x");
    }
    dialog.scanEnded();
    EXPECT_EQ(platform.pumpCalls, 10);
    EXPECT_EQ(dialog.ticks(), 40);
    EXPECT_EQ(controls.status, "40 C:\\tree\\x");
}

// A tree walk as the sinks see it: a pump per entry, a tick for every third entry, 1 ms of
// walk per 50 entries. The controls always hold a shown tick's text and its bar position, never
// more than a frame behind the latest shown tick; they are told at most once a frame, and at the
// end they hold exactly the last shown tick.
TEST_F(SinkTest, TheControlsFollowTheShownTicksAtMostAFrameBehind) {
    settings.ProgressUpdatePer = 1;
    DialogProgress dialog(platform, settings, controls);
    dialog.prepareBar();
    platform.ticks = 5000;
    const uint32_t start = platform.ticks;
    controls.clock = &platform.ticks;
    // When each tick came; every tick shows.
    std::vector<uint32_t> tickTimes(1, start);
    uint32_t longestLag = 0;
    for (int entry = 1; entry <= 20000; ++entry) {
        if (entry % 50 == 0) ++platform.ticks;
        dialog.pump();
        if (entry < 15000 && entry % 3 == 0) {
            std::string path = "C:\\tree\\" + std::to_string(entry);
            dialog.tick(path.c_str());
            tickTimes.push_back(platform.ticks);
        }
        int shown = controls.status.empty() ? 0 : std::stoi(controls.status);
        if (shown) {
            // Range 0 ... 1000 by 1: the n-th step reaches 1000 when n is a multiple of it.
            ASSERT_EQ(controls.bar.position, (shown - 1) % 1000 + 1) << controls.status;
        }
        // How long the oldest tick that the controls do not show yet has waited.
        if (shown < dialog.ticks()) longestLag = std::max(longestLag, platform.ticks - tickTimes[size_t(shown) + 1]);
    }
    EXPECT_LE(longestLag, dialogFrameMs);
    EXPECT_LE(statusTexts().size(), size_t((platform.ticks - start) / dialogFrameMs) + 1);
    // The last ticks came after the last frame of the walk had shown or not; the end of the scan
    // shows them.
    dialog.scanEnded();
    EXPECT_EQ(controls.status, "4999 C:\\tree\\14997");
    EXPECT_EQ(controls.bar.position, 999);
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
    displays.titleProgress = [](Platform& onPlatform, Heap& heap, int updatePer) {
        return made = titleProgress(onPlatform, heap, updatePer);
    };

    EXPECT_EQ(runToEnd(), 0);
    EXPECT_THAT(platform.titleHistory, ElementsAre("8 C:\\tree\\f108.txt", "16 C:\\tree\\f116.txt"));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(static_cast<TitleProgress*>(made)->ticks(), 20);
    EXPECT_EQ(saved("ProgressMax"), "(absent)");
}

}  // namespace
