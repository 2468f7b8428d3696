// Tests of the walk with folders read ahead on helper threads: over seeded random trees, a walk
// with one helper and with eight gives what the walk on one thread gives, call for call that a
// user or a check can see; the helpers' order, its bound and the folders they are ahead on hold
// nothing of it back; and the helpers are gone before the process ends, however it ends.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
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
    for (Row row : {Row{0, 0}, Row{1, 0}, Row{2, 1}, Row{4, 3}, Row{5, 3}, Row{9, machineReadAheadHelpers},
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
                // The helpers read all they can before each entry, so that they have read states
                // by the time the run ends however busy the machine is.
                platform.walkWaitsForIdleHelpers = true;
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

// Waits, without a fixed sleep, until condition holds; false after twenty seconds.
bool waitFor(const std::function<bool()>& condition) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::yield();
    }
    return true;
}

// A folder with a file, and below it fanout folders of the same kind, depth levels deep.
void addBranchingTree(MemoryPlatform& platform, const std::string& folder, int fanout, int depth) {
    platform.addFile(folder + "\\f.txt");
    for (int i = 0; i < fanout && depth > 0; ++i)
        addBranchingTree(platform, folder + "\\d" + std::to_string(i), fanout, depth - 1);
}

// A sink whose pumps a test can hold the walk in, or stop it with.
class PumpingSink final : public ProgressSink {
public:
    std::function<ScanControl(int pump)> onPump;
    void tick(const char* path) override { ticks.push_back(path); }
    ScanControl pump() override { return onPump ? onPump(++pumps) : ScanControl::goOn; }
    void scanEnded() override {}
    Lines ticks;
    int pumps = 0;
};

// The walk of "base,*" with helpers, and what it listed; the helpers are gone when it returns.
Lines walkBase(MemoryPlatform& platform, const std::string& base, uint32_t helpers, ProgressSink* sink = nullptr,
               bool* stopped = nullptr) {
    Heap heap;
    heap.platform = &platform;
    StringList output, specs, skipFolders;
    create(output, heap, 2);
    create(specs, heap, 2);
    create(skipFolders, heap, 2);
    ScanContext scan{platform, heap, output};
    scan.readAheadHelpers = helpers;
    scan.progress = sink;
    append(specs, (base + ",*").c_str());
    scanTrees(scan, specs, skipFolders);
    EXPECT_EQ(platform.runningHelpers(), 0) << "helpers outlived the walk";
    EXPECT_EQ(platform.openSearches(), 0u);
    EXPECT_EQ(scan.readAhead, nullptr);
    if (stopped) *stopped = scan.stopped;
    Lines lines;
    for (uint32_t i = 0; i < output.count; ++i) lines.push_back(output.items[i]);
    return lines;
}

TEST(ReadAheadTest, PlacesCompareInTheWalksOrder) {
    // Positions written one behind another compare as the walk enters them: an earlier entry first,
    // a folder before what lies below it, whatever the number of bytes a position takes.
    const uint32_t positions[] = {0, 1, 127, 128, 255, 16383, 16384, 0x1FFFFF, 0x200000, 0xFFFFFFFE};
    std::vector<std::string> places;
    for (uint32_t first : positions) {
        for (uint32_t second : {UINT32_MAX, 0u, 200u, 70000u}) {
            unsigned char place[readAheadPlaceBytes];
            uint32_t length = placeOfEntry(place, 0, first);
            if (second != UINT32_MAX) length = placeOfEntry(place, length, second);
            ASSERT_NE(length, noWalkPlace);
            places.emplace_back(reinterpret_cast<char*>(place), length);
        }
    }
    for (size_t i = 1; i < places.size(); ++i)
        EXPECT_LT(places[i - 1], places[i]) << "place " << i << " does not follow the one before";
    // A place too deep to be kept is none, and so is every place below it.
    unsigned char place[readAheadPlaceBytes];
    uint32_t length = 0;
    for (uint32_t depth = 0; depth < readAheadPlaceBytes; ++depth) length = placeOfEntry(place, length, 0);
    EXPECT_EQ(placeOfEntry(place, length, 0), noWalkPlace);
    EXPECT_EQ(placeOfEntry(place, noWalkPlace, 0), noWalkPlace);
}

TEST(ReadAheadTest, FoldersTheWalkPassesWithoutEnteringAreDroppedAndANewWalkBeginsAfresh) {
    MemoryPlatform platform;
    platform.addFile("C:\\t\\a.txt");
    for (const char* folder : {"x", "y", "z"}) {
        addBranchingTree(platform, std::string("C:\\t\\") + folder, 2, 2);
    }
    Heap heap;
    heap.platform = &platform;
    StringList output, skipFolders;
    create(output, heap, 2);
    create(skipFolders, heap, 2);
    ScanContext scan{platform, heap, output};
    scan.readAheadHelpers = 3;
    ReadAhead* readAhead = startReadAhead(scan, skipFolders);
    ASSERT_NE(readAhead, nullptr);
    auto names = [&](const std::string& path, const unsigned char* place, uint32_t placeLength) {
        TakenListing taken;
        Lines listed;
        if (!takeListing(*readAhead, path.c_str(), uint32_t(path.size()), place, placeLength, taken)) return listed;
        for (uint32_t at = 0; at < taken.used;) {
            ListedRecord record = listedRecordAt(taken.bytes, at);
            if (record.kind == listedEntry) listed.push_back(record.text);
            at = record.next;
        }
        release(heap, taken.bytes);
        return listed;
    };
    unsigned char place[readAheadPlaceBytes];
    for (int walk = 0; walk < 3; ++walk) {
        SCOPED_TRACE("walk " + std::to_string(walk));
        EXPECT_EQ(names("C:\\t", place, 0), (Lines{".", "..", "a.txt", "x", "y", "z"}));
        // Only into z (the sixth entry), past x and y and what the helpers read below them.
        uint32_t zPlace = placeOfEntry(place, 0, 5);
        EXPECT_EQ(names("C:\\t\\z", place, zPlace), (Lines{".", "..", "f.txt", "d0", "d1"}));
        uint32_t deeper = placeOfEntry(place, zPlace, 4);
        EXPECT_EQ(names("C:\\t\\z\\d1", place, deeper), (Lines{".", "..", "f.txt", "d0", "d1"}));
        // A folder at the place of one the helpers foresaw by another name is read as the walk
        // names it.
        EXPECT_EQ(names("C:\\t\\z\\d1\\d1", place, placeOfEntry(place, deeper, 3)), (Lines{".", "..", "f.txt"}));
    }
    endReadAhead(scan);
    EXPECT_EQ(platform.runningHelpers(), 0);
}

TEST(ReadAheadTest, ListingsPushedOutByEarlierFoldersAreReadAgainAndTheWalkIsTheSame) {
    MemoryPlatform model;
    addBranchingTree(model, "C:\\t", 6, 3);
    const Lines alone = walkBase(model, "C:\\t", 0);
    // The walk is held at its first entry until the helpers have read as many folders as the
    // read-ahead holds; eight helpers read side by side, so folders found below one read early
    // come before ones read later, and push them out.
    bool readAgain = false;
    for (int round = 0; round < 5 && !readAgain; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        MemoryPlatform platform;
        addBranchingTree(platform, "C:\\t", 6, 3);
        std::atomic<int> reads{0};
        std::map<std::string, int> readsOf;  // under the platform's lock on reads
        platform.beforeListFolder = [&](const std::string& searchText) {
            ++readsOf[searchText];
            ++reads;
        };
        PumpingSink sink;
        sink.onPump = [&](int pump) {
            if (pump == 1) {
            EXPECT_TRUE(waitFor([&] { return reads.load() >= int(readAheadListings); }));
        }
            return ScanControl::goOn;
        };
        EXPECT_EQ(walkBase(platform, "C:\\t", 8, &sink), alone);
        for (const auto& folder : readsOf) readAgain = readAgain || folder.second > 1;
    }
    EXPECT_TRUE(readAgain) << "no listing was ever pushed out";
}

TEST(ReadAheadTest, AFolderAHelperIsReadingWhenTheWalkComesIsWaitedForAndTaken) {
    MemoryPlatform platform;
    platform.addFile("C:\\t\\a.txt");
    addBranchingTree(platform, "C:\\t\\x", 2, 1);
    const Lines alone = walkBase(platform, "C:\\t", 0);
    std::atomic<bool> helperInX{false}, walkWaited{false};
    platform.beforeListFolder = [&](const std::string& searchText) {
        if (searchText != "C:\\t\\x\\*.*") return;
        // The walk is let go to x, and x is read only once the walk waits for it.
        int waits = platform.waitsInGuard.load();
        helperInX = true;
        walkWaited = waitFor([&] { return platform.waitsInGuard.load() > waits; });
    };
    PumpingSink sink;
    sink.onPump = [&](int pump) {
        // The first entry of the base folder: x is known, and the one helper takes it first.
        if (pump == 1) {
            EXPECT_TRUE(waitFor([&] { return helperInX.load(); }));
        }
        return ScanControl::goOn;
    };
    EXPECT_EQ(walkBase(platform, "C:\\t", 1, &sink), alone);
    EXPECT_TRUE(walkWaited.load()) << "the walk did not wait for the helper reading x";
}

TEST(ReadAheadTest, CancelWhileTheHelpersAreFarAheadStopsThemAndTheWalkAtOnce) {
    MemoryPlatform model;
    addBranchingTree(model, "C:\\t", 5, 3);
    const Lines alone = walkBase(model, "C:\\t", 0);
    MemoryPlatform platform;
    addBranchingTree(platform, "C:\\t", 5, 3);
    std::atomic<int> reads{0};
    platform.beforeListFolder = [&](const std::string&) { ++reads; };
    PumpingSink sink;
    sink.onPump = [&](int pump) {
        if (pump == 1) {
            EXPECT_TRUE(waitFor([&] { return reads.load() >= int(readAheadListings); }));
        }
        return pump < 12 ? ScanControl::goOn : ScanControl::stop;
    };
    bool stopped = false;
    Lines listed = walkBase(platform, "C:\\t", 4, &sink, &stopped);
    EXPECT_TRUE(stopped);
    EXPECT_EQ(sink.pumps, 12) << "the walk went on after CANCEL";
    ASSERT_LT(listed.size(), alone.size());
    EXPECT_EQ(listed, Lines(alone.begin(), alone.begin() + long(listed.size())));
}

TEST(ReadAheadTest, ATreeChangedWhileTheHelpersAreFarAheadGivesEachFolderAsItWasOrAsItIs) {
    MemoryPlatform platform;
    addBranchingTree(platform, "C:\\t", 4, 3);
    // Each folder's listing before the change, and after it.
    std::map<std::string, Lines> before, after;
    std::function<void(const std::string&, std::map<std::string, Lines>&)> note =
        [&](const std::string& folder, std::map<std::string, Lines>& into) {
            into[folder] = platform.list(folder);
            for (const std::string& name : into[folder]) {
                if (platform.isFolder(folder + "\\" + name)) note(folder + "\\" + name, into);
            }
        };
    note("C:\\t", before);
    std::atomic<int> reads{0};
    platform.beforeListFolder = [&](const std::string&) {
        // With the walk at its first entry and the helpers far ahead: folders removed, made and
        // filled, read ahead and not.
        if (++reads != int(readAheadListings)) return;
        platform.remove("C:\\t\\d0\\d1");
        platform.remove("C:\\t\\d3");
        platform.addFile("C:\\t\\d0\\d0\\new.txt");
        platform.addFile("C:\\t\\d2\\made\\deep\\g.txt");
        platform.addFile("C:\\t\\d2\\d3\\d1\\h.txt");
        platform.addFile("C:\\t\\later.txt");
    };
    PumpingSink sink;
    sink.onPump = [&](int pump) {
        if (pump == 1) {
            EXPECT_TRUE(waitFor([&] { return reads.load() >= int(readAheadListings); }));
        }
        return ScanControl::goOn;
    };
    Lines listed = walkBase(platform, "C:\\t", 4, &sink);
    platform.beforeListFolder = nullptr;
    note("C:\\t", after);
    // The names each folder gave, in the order given.
    std::map<std::string, Lines> given;
    for (const std::string& line : listed) {
        size_t cut = line.rfind('\\');
        given[line.substr(0, cut)].push_back(line.substr(cut + 1));
    }
    for (const auto& folder : given) {
        bool asItWas = before.count(folder.first) && before[folder.first] == folder.second;
        bool asItIs = after.count(folder.first) && after[folder.first] == folder.second;
        EXPECT_TRUE(asItWas || asItIs) << folder.first << " gave a listing it never had";
    }
    // Every folder of a listing given is entered, and gives its own.
    for (const auto& folder : given) {
        for (const std::string& name : folder.second) {
            std::string path = folder.first + "\\" + name;
            bool wasFolder = before.count(path) || after.count(path);
            bool hasEntries = (before.count(path) && !before[path].empty()) || (after.count(path) && !after[path].empty());
            if (wasFolder && hasEntries && platform.exists(path)) {
                EXPECT_TRUE(given.count(path)) << path << " not entered";
            }
        }
    }
}

}  // namespace
