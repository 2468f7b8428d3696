// Tests of the walk with folders read ahead on helper threads: over seeded random trees, a walk
// with one helper and with eight gives what the walk on one thread gives, call for call that a
// user or a check can see; and the helpers are gone before the process ends, however it ends.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "scanner/core/progress_display.h"
#include "scanner/core/read_ahead.h"
#include "scanner/core/run_pipeline.h"
#include "scanner/core/run_sequence.h"
#include "scanner/core/scan_observer.h"
#include "scanner/core/scan_run.h"
#include "scanner/core/scanners.h"
#include "tests/core/memory_platform.h"
#include "tests/core/random_tree.h"
#include "tests/core/recording_sink.h"

namespace {

using Lines = std::vector<std::string>;

class RecordingObserver final : public ScanObserver {
public:
    void specStarted(RuleKind, uint32_t index) override { events.push_back("spec " + std::to_string(index)); }
    void specTokenised(const StringList& tokens) override { events.push_back("tokens " + std::to_string(tokens.count)); }
    void folderListed(const char* folder, uint32_t length, bool listed) override {
        events.push_back(std::string(listed ? "listed " : "unlisted ") + std::string(folder, length));
    }
    void folderSkipped(const char* folder, uint32_t index) override {
        events.push_back(std::string("skipped ") + folder + " " + std::to_string(index));
    }
    Lines events;
};

// What one walk of the tree showed: the output, the progress and check calls and the debug lines.
struct WalkSeen {
    Lines output;
    Lines progress;
    Lines observed;
    Lines debugLines;
    uint32_t namesLeftOut = 0;
    int readsAhead = 0;
    bool operator==(const WalkSeen& other) const {
        return output == other.output && progress == other.progress && observed == other.observed &&
               debugLines == other.debugLines && namesLeftOut == other.namesLeftOut;
    }
};

WalkSeen walkWithHelpers(unsigned seed, uint32_t helpers) {
    MemoryPlatform platform;
    RandomTree tree(seed);
    tree.build(platform);
    Heap heap;
    heap.platform = &platform;
    StringList output;
    create(output, heap, 2);
    ScanContext scan{platform, heap, output};
    scan.readAheadHelpers = helpers;
    RecordingSink sink;
    RecordingObserver observer;
    scan.progress = &sink;
    scan.observer = &observer;
    scanRandomRules(scan, tree.rules);
    WalkSeen seen;
    for (uint32_t i = 0; i < output.count; ++i) seen.output.push_back(output.items[i]);
    seen.progress = sink.events;
    seen.observed = observer.events;
    seen.debugLines = platform.debugLines;
    seen.namesLeftOut = platform.namesLeftOut();
    seen.readsAhead = platform.calls(Call::listFolder);
    EXPECT_EQ(platform.runningHelpers(), 0) << "helpers outlived the walk";
    EXPECT_EQ(platform.openSearches(), 0u);
    EXPECT_EQ(scan.readAhead, nullptr);
    return seen;
}

TEST(ReadAheadTest, SeededRandomTreesWalkAsOnOneThreadWithOneHelperAndWithEight) {
    for (unsigned seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        WalkSeen alone = walkWithHelpers(seed, 0);
        ASSERT_EQ(alone.readsAhead, 0) << "without helpers the walk reads every folder itself";
        ASSERT_FALSE(alone.output.empty());
        for (uint32_t helpers : {1u, 8u}) {
            SCOPED_TRACE(std::to_string(helpers) + " helpers");
            WalkSeen helped = walkWithHelpers(seed, helpers);
            EXPECT_GT(helped.readsAhead, 0);
            EXPECT_EQ(helped.output, alone.output);
            EXPECT_EQ(helped.progress, alone.progress);
            EXPECT_EQ(helped.observed, alone.observed);
            EXPECT_EQ(helped.debugLines, alone.debugLines);
            EXPECT_EQ(helped.namesLeftOut, alone.namesLeftOut);
        }
    }
}

TEST(ReadAheadTest, TheHelpersTheMachineAllows) {
    struct Row {
        uint32_t processors;
        uint32_t helpers;
    };
    for (Row row : {Row{0, 0}, Row{1, 0}, Row{2, 1}, Row{4, 3}, Row{5, 4}, Row{9, machineReadAheadHelpers},
                    Row{64, machineReadAheadHelpers}})
        EXPECT_EQ(readAheadHelpersFor(row.processors), row.helpers) << row.processors << " processors";
}

TEST(ReadAheadTest, WholeRunsOfRandomFoldersAgreeWithAndWithoutHelpers) {
    for (unsigned seed = 101; seed <= 104; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        RandomRun alone = runRandomFolder(seed, 1);
        ASSERT_EQ(alone.exitCode, 0);
        for (uint32_t processors : {2u, 5u}) {
            SCOPED_TRACE(std::to_string(processors - 1) + " helpers");
            RandomRun helped = runRandomFolder(seed, processors);
            EXPECT_EQ(helped.helpersLeft, 0);
            EXPECT_EQ(helped.exitCode, alone.exitCode);
            EXPECT_EQ(helped.list, alone.list);
            EXPECT_EQ(helped.debugLines, alone.debugLines);
        }
    }
}

// CANCEL, delivered through a pump in the middle of the walk, and memory running out there: the
// helpers are stopped before the run goes on to its end, and the list stays as it was. With the
// listing cache, in a rescan whose folder states are read ahead, the cache stays as it was too.
enum class End { cancel, outOfMemory };

struct EndingDialog {
    struct Sink final : ProgressSink {
        void tick(const char*) override {}
        ScanControl pump() override {
            if (++pumps != 40) return ScanControl::goOn;
            if (end == End::cancel) return ScanControl::stop;
            platform->failFrom(Call::allocate);
            return ScanControl::goOn;
        }
        void scanEnded() override {}
        int pumps = 0;
    };

    static inline End end = End::cancel;
    static inline MemoryPlatform* platform = nullptr;

    static DialogReport show(Platform&, const ScanSettings&, ScanJob& job) {
        Sink sink;
        bool stopped = job.scan(sink) == ScanControl::stop;
        // The walk is over: no helper may be left.
        EXPECT_EQ(platform->runningHelpers(), 0);
        return DialogReport{stopped ? DialogOutcome::cancelled : DialogOutcome::completed, DialogRect{1, 2, 3, 4}, 0};
    }
};

TEST(ReadAheadTest, AnEndInTheMiddleOfTheWalkStopsTheHelpersFirstAndKeepsTheList) {
    for (bool cache : {false, true}) {
        for (End end : {End::cancel, End::outOfMemory}) {
            SCOPED_TRACE(std::string(end == End::cancel ? "CANCEL" : "out of memory") +
                         (cache ? ", in a rescan with the cache" : ""));
            MemoryPlatform platform;
            randomFolder(7, platform);
            const std::string settings = "[GENERAL]\r\nProgressShow=2\r\nPriorityStockCount=2\r\n";
            platform.processors = 5;
            const char* const cachePath = "C:\\app\\data\\path.cache";
            if (cache) {
                platform.addFile("C:\\app\\mavrelScan.ini",
                                 "[GENERAL]\r\nProgressShow=0\r\nPriorityStockCount=2\r\nScanCache=1\r\n");
                platform.advanceSeconds(10);
                auto first = std::make_unique<ScanRun>();
                initRun(*first, platform);
                ASSERT_EQ(runToExitCode(*first, ProgressDisplays{}), int(exitNormal));
                platform.advanceSeconds(10);
            }
            platform.addFile("C:\\app\\mavrelScan.ini", settings + (cache ? "ScanCache=1\r\n" : ""));
            const std::string before = platform.fileText("C:\\app\\data\\path");
            const std::string cacheBefore = cache ? platform.fileText(cachePath) : "";
            const int statesAhead = platform.statesReadOnHelpers();
            EndingDialog::end = end;
            EndingDialog::platform = &platform;
            ProgressDisplays displays;
            displays.scanInProgressDialog = EndingDialog::show;
            auto run = std::make_unique<ScanRun>();
            initRun(*run, platform);
            int exitCode = -1;
            try {
                exitCode = runToExitCode(*run, displays);
            } catch (const ProcessEnded& ended) {
                exitCode = ended.exitCode;
            }
            EXPECT_EQ(exitCode, end == End::cancel ? int(exitNormal) : int(exitOutOfMemory));
            if (end == End::outOfMemory) {
                EXPECT_EQ(platform.helpersRunningAtEnd, 0) << "a helper ran when the process ended";
            }
            EXPECT_EQ(platform.runningHelpers(), 0);
            if (cache) {
                EXPECT_GT(platform.statesReadOnHelpers(), statesAhead);
            } else {
                EXPECT_GT(platform.calls(Call::listFolder), 0);
            }
            platform.clearFailures();
            EXPECT_EQ(platform.fileText("C:\\app\\data\\path"), before);
            if (cache) {
                EXPECT_TRUE(platform.fileText(cachePath) == cacheBefore) << "the cache changed";
            }
        }
    }
}

}  // namespace
