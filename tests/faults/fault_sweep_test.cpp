// The fault-injection sweep: every platform call that a whole scanner run makes is made to fail,
// one call at a time and at every point of the run (and, as a second sweep, from that point on),
// and every such run must end in a documented way without costing the old path list.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "scanner/core/listing_cache.h"
#include "tests/core/run_fixture.h"
#include "tests/faults/call_recorder.h"

namespace {

constexpr const char* defaultListPath = "C:\\app\\data\\path";
constexpr const char* programFolder = "C:\\app";
constexpr const char* settingsPath = "C:\\app\\mavrelScan.ini";

struct Scenario {
    const char* name;
    std::function<void(RunOnMemory&)> setUp;
    // The path list file as the scenario's settings name it, in the in-memory tree, and the
    // setting's own text when it is not the default.
    const char* listPath = defaultListPath;
    const char* pathFilePath = nullptr;
};

std::string cachePathOf(const std::string& listPath) { return listPath + ".cache"; }

enum class Verdict { oldKept, newComplete, waitsForMavrel, lost };

struct Outcome {
    Verdict verdict = Verdict::lost;
    std::string why;
};

std::string folderOf(const std::string& path) { return path.substr(0, path.rfind('\\')); }

std::set<std::string> filesBesideList(MemoryPlatform& platform, const std::string& listPath) {
    std::set<std::string> files;
    for (const std::string& file : platform.filesBelow(folderOf(listPath))) {
        if (file != listPath) files.insert(file);
    }
    return files;
}

// The settings file as the profile writes of a run make it from the old one: what a save that
// went through leaves.
std::string settingsAfter(bool hadSettings, const std::string& oldSettings,
                          const std::vector<CallRecorder::ProfileWrite>& writes) {
    MemoryPlatform scratch;
    scratch.addFolder(programFolder);
    if (hadSettings) scratch.addFile(settingsPath, oldSettings);
    for (const CallRecorder::ProfileWrite& write : writes)
        scratch.writeProfileText(settingsPath, write.section.c_str(), write.key.c_str(), write.value.c_str());
    return scratch.exists(settingsPath) ? scratch.fileText(settingsPath) : "(none)";
}

std::string upper(MemoryPlatform& platform, std::string text) {
    platform.upperCase(text.data());
    return text;
}

// What the path list must hold after a run that wrote it: each entry of the run's output list
// once, first spelling first, excluded entries left out, CR LF after every line.
std::string completeList(RunOnMemory& fixture) {
    ScanRun& run = *fixture.run;
    std::set<std::string> seen;
    std::string bytes;
    for (uint32_t i = 0; i < run.output.count; ++i) {
        const char* entry = run.output.items[i];
        if (!seen.insert(upper(fixture.platform, entry)).second) continue;
        bool excluded = false;
        for (uint32_t j = 0; j < run.plan.exclusions.count && !excluded; ++j)
            excluded = fixture.platform.matchSpec(entry, run.plan.exclusions.items[j]) != 0;
        if (!excluded) bytes += std::string(entry) + "\r\n";
    }
    return bytes;
}

struct Sweep {
    const Scenario& scenario;
    // From the run without a fault: how many calls of each kind it makes, and the old lines that
    // it kept (upper-cased), which a fault may cost only through their own existence test.
    int calls[int(Call::count)] = {};
    std::vector<std::string> keptOldLines;
    // The folders that the run without a fault read whole (on helpers or on the walk), and the
    // same folders in the order the walk enters them: a whole-folder read fault is put on a folder
    // of the walk, not on the n-th read, whose folder depends on which thread came first.
    std::set<std::string> foldersRead;
    std::vector<std::string> foldersInWalkOrder;
    // The path list that each whole-folder read fault left, to show that it leaves the same on
    // every run.
    std::string listBytes;

    Outcome run(Call call, int n, bool onwards) {
        RunOnMemory fixture;
        scenario.setUp(fixture);
        MemoryPlatform& platform = fixture.platform;
        const std::string listPath = scenario.listPath;
        const bool hadList = platform.exists(listPath);
        const std::string oldBytes = hadList ? platform.fileText(listPath) : "";
        const std::set<std::string> besideBefore = filesBesideList(platform, listPath);
        const std::string cachePath = cachePathOf(listPath);
        const bool hadCache = platform.exists(cachePath);
        const std::string oldCache = hadCache ? platform.fileText(cachePath) : "";
        const bool hadSettings = platform.exists(settingsPath);
        const std::string oldSettings = hadSettings ? platform.fileText(settingsPath) : "(none)";
        const std::vector<std::string> programFilesBefore = platform.filesBelow(programFolder);
        // A scenario may run the scanner while it sets up (to leave a listing cache); only the
        // calls of the run under test count.
        int before[int(Call::count)];
        for (int kind = 0; kind < int(Call::count); ++kind) before[kind] = platform.calls(Call(kind));

        CallRecorder recorder(platform);
        if (call == Call::listFolder) {
            // This folder of the walk, and with onwards every later one, cannot be read whole.
            for (size_t i = size_t(n) - 1; i < foldersInWalkOrder.size() && (onwards || i == size_t(n) - 1); ++i)
                platform.failingListings.insert(foldersInWalkOrder[i]);
        } else if (call != Call::count) {
            if (onwards) {
                platform.failFrom(call, n);
            } else {
                platform.failNext(call, n);
            }
        }
        initRun(*fixture.run, recorder);
        int exitCode = -1;
        bool endedProcess = false;
        std::string thrown;
        try {
            exitCode = runToExitCode(*fixture.run, fixture.displays);
        } catch (const ProcessEnded& ended) {
            exitCode = ended.exitCode;
            endedProcess = true;
        } catch (const std::exception& error) {
            thrown = error.what();
        }
        if (call == Call::count) {
            for (int kind = 0; kind < int(Call::count); ++kind) calls[kind] = platform.calls(Call(kind)) - before[kind];
            for (int i = 1; i <= calls[int(Call::listFolder)]; ++i) foldersRead.insert(recorder.subject(Call::listFolder, i));
        }

        Outcome outcome;
        platform.failingListings.clear();
        const bool hasList = platform.exists(listPath);
        const std::string nowBytes = hasList ? platform.fileText(listPath) : "";
        listBytes = hasList ? nowBytes : "(none)";
        const bool unchanged = hasList == hadList && nowBytes == oldBytes;
        auto lost = [&](const std::string& why) {
            outcome.verdict = Verdict::lost;
            outcome.why = why;
            return outcome;
        };

        if (!thrown.empty()) {
            // A main application that never got the close request stays, and the hand-off has no
            // time limit: with every post failing, that wait is the documented one.
            bool neverAsked = platform.postedMessages.empty() && platform.mainWindowOpen();
            if (thrown == "the run waits without end" && onwards && call == Call::postMessage && neverAsked &&
                unchanged) {
                outcome.verdict = Verdict::waitsForMavrel;
                return outcome;
            }
            return lost("the run threw: " + thrown);
        }
        if (exitCode < 0 || exitCode > exitRuleFileUnreadable) return lost("undocumented exit code " + std::to_string(exitCode));
        if (platform.openSearches() != 0) return lost("a directory search was left open");
        if (endedProcess && platform.helpersRunningAtEnd != 0) return lost("a helper thread outlived the process");
        if (platform.runningHelpers() != 0) return lost("a helper thread was left running");
        if (!endedProcess && platform.openFiles() != 0) return lost("a file was left open");
        // A process that ends lets its lock go; a run that returns must have let it go itself.
        if (!endedProcess && platform.heldLocks() != 0) return lost("the run lock was left held");
        for (const std::string& file : filesBesideList(platform, listPath)) {
            if (!besideBefore.count(file) && file != cachePath) return lost("left behind " + file);
        }
        for (const std::string& file : platform.filesBelow(programFolder)) {
            bool there = std::find(programFilesBefore.begin(), programFilesBefore.end(), file) != programFilesBefore.end();
            if (!there && file != listPath && file != defaultListPath && file != cachePath && file != settingsPath)
                return lost("left behind " + file);
        }
        // The settings file is the old one byte for byte, or the whole new one that the run's
        // writes make of it; never empty, cut or without a key of the user's.
        const std::string nowSettings = platform.exists(settingsPath) ? platform.fileText(settingsPath) : "(none)";
        const std::string newSettings = settingsAfter(hadSettings, oldSettings, recorder.profileWrites);
        if (nowSettings != oldSettings && nowSettings != newSettings)
            return lost("the settings file is neither the old one nor the whole new one: " + nowSettings);
        if (call == Call::count && !recorder.profileWrites.empty() && nowSettings != newSettings)
            return lost("the run without a fault did not save its settings");
        // The listing cache is the one before, byte for byte, or a whole one that reads back.
        platform.clearFailures();
        const bool hasCache = platform.exists(cachePath);
        if (hasCache && !(hadCache && platform.fileText(cachePath) == oldCache)) {
            Heap heap{&platform, nullptr, nullptr};
            ListingIndex* index = nullptr;
            CacheLoad load = loadListingIndex(platform, heap, cachePath.c_str(), index);
            releaseListingIndex(heap, index);
            if (load != CacheLoad::loaded) return lost("the listing cache left behind does not read back whole");
        }
        if (hadCache && !hasCache) return lost("the listing cache was removed");

        bool meantToWrite = !endedProcess && (exitCode == exitNormal || exitCode == exitAppNotRestarted);
        // A settings file that cannot be read gives the defaults, as a missing one does; then the
        // run writes the default list, and the list the settings name must stay as it was.
        if (scenario.pathFilePath && std::string(fixture.run->settings.PathFilePath) != scenario.pathFilePath)
            meantToWrite = false;
        for (const RecordedBox& box : platform.boxes) {
            if (box.text == missingRuleFileMessage) meantToWrite = false;
        }
        if (!meantToWrite) {
            if (!unchanged) return lost("the list changed although the run ended with " + std::to_string(exitCode));
            outcome.verdict = Verdict::oldKept;
            return outcome;
        }
        const std::string complete = completeList(fixture);
        if (!hasList || nowBytes != complete) {
            return lost(unchanged ? "ended with 0 but the new list was not written"
                                  : "the list is neither the old one nor the complete new one");
        }
        std::set<std::string> written;
        for (const std::string& line : crlfLines(nowBytes)) written.insert(upper(platform, line));
        for (const std::string& kept : keptOldLines) {
            if (written.count(kept)) continue;
            bool ownTestFailed = false;
            for (int i = n; call == Call::pathExists && i <= platform.calls(Call::pathExists); ++i) {
                if (upper(platform, recorder.subject(Call::pathExists, i)) == kept) ownTestFailed = true;
                if (!onwards) break;
            }
            if (!ownTestFailed) return lost("the kept old line " + kept + " was dropped");
        }
        outcome.verdict = unchanged ? Verdict::oldKept : Verdict::newComplete;
        return outcome;
    }
};

struct Tally {
    int tried = 0;
    int kept = 0;
    int replaced = 0;
    int waited = 0;
    int lost = 0;
};

// Counts go where the test command gathers them into the reliability table.
void writeCounts(const std::string& scenario, const Tally (&tallies)[int(Call::count)]) {
    const char* folder = std::getenv("MAVREL_RELIABILITY_DIR");
    if (!folder || !*folder) return;
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    std::string path = std::string(folder) + "/faults-" + scenario + ".tsv";
    FILE* file = std::fopen(path.c_str(), "w");
    if (!file) {
        ADD_FAILURE() << "cannot write " << path;
        return;
    }
    for (int kind = 0; kind < int(Call::count); ++kind) {
        const Tally& t = tallies[kind];
        // A kind that the scenario's run never calls has no point to try.
        if (t.tried == 0) continue;
        std::fprintf(file, "fault\t%s (%s)\tfault points\t%d\t%d\t%d\t%d\t%d\n", callLabel(Call(kind)), callName(Call(kind)),
                     t.tried, t.kept, t.replaced, t.waited, t.lost);
    }
    std::fclose(file);
}

void sweep(const Scenario& scenario) {
    Sweep s{scenario, {}, {}, {}, {}, {}};
    Outcome clean = s.run(Call::count, 0, false);
    ASSERT_EQ(clean.verdict, Verdict::newComplete) << "the run without a fault: " << clean.why;
    {
        // The old lines that the run without a fault keeps.
        RunOnMemory probe;
        scenario.setUp(probe);
        std::set<std::string> oldLines;
        if (probe.platform.exists(scenario.listPath)) {
            for (const std::string& line : crlfLines(probe.platform.fileText(scenario.listPath)))
                oldLines.insert(upper(probe.platform, line));
        }
        probe.runToEnd();
        for (const std::string& line : crlfLines(probe.platform.fileText(scenario.listPath))) {
            std::string key = upper(probe.platform, line);
            if (oldLines.count(key)) s.keptOldLines.push_back(key);
        }
    }

    {
        // The walk's order of the folders read whole, from a run of the same scenario on one thread,
        // where the walk lists every folder with the platform's search as it enters it.
        RunOnMemory alone;
        scenario.setUp(alone);
        alone.platform.processors = 1;
        CallRecorder recorder(alone.platform);
        int before = alone.platform.calls(Call::findFirst);
        initRun(*alone.run, recorder);
        try {
            runToExitCode(*alone.run, alone.displays);
        } catch (const ProcessEnded&) {
        }
        std::set<std::string> placed;
        for (int i = 1; i <= alone.platform.calls(Call::findFirst) - before; ++i) {
            std::string searchText = recorder.subject(Call::findFirst, i);
            if (s.foldersRead.count(searchText) && placed.insert(searchText).second) s.foldersInWalkOrder.push_back(searchText);
        }
        ASSERT_EQ(placed.size(), s.foldersRead.size()) << "a folder read whole that the walk on one thread does not list";
        s.calls[int(Call::listFolder)] = int(s.foldersInWalkOrder.size());
    }

    Tally tallies[int(Call::count)];
    int reported = 0;
    for (bool onwards : {false, true}) {
        for (int kind = 0; kind < int(Call::count); ++kind) {
            Call call = Call(kind);
            for (int n = 1; n <= s.calls[kind]; ++n) {
                Outcome outcome = s.run(call, n, onwards);
                if (call == Call::listFolder) {
                    // The same folder fails on every run, whichever thread reads it: the same end.
                    std::string bytes = s.listBytes;
                    Outcome again = s.run(call, n, onwards);
                    EXPECT_TRUE(again.verdict == outcome.verdict && s.listBytes == bytes)
                        << "whole-folder read of " << s.foldersInWalkOrder[size_t(n) - 1]
                        << (onwards ? " and every later one" : "") << " failing ends differently from run to run";
                }
                Tally& t = tallies[kind];
                ++t.tried;
                switch (outcome.verdict) {
                    case Verdict::oldKept: ++t.kept; break;
                    case Verdict::newComplete: ++t.replaced; break;
                    case Verdict::waitsForMavrel: ++t.waited; break;
                    case Verdict::lost:
                        ++t.lost;
                        if (++reported <= 20) {
                            ADD_FAILURE() << callName(call) << " call " << n << (onwards ? " and every later one" : "")
                                          << " failing: " << outcome.why;
                        }
                        break;
                }
            }
        }
    }
    writeCounts(scenario.name, tallies);
}

void treeAndOldFiles(RunOnMemory& f) {
    f.platform.addFile("C:\\tree\\a.txt");
    f.platform.addFile("C:\\tree\\b.tmp");
    f.platform.addFile("C:\\tree\\sub\\c.txt");
    f.platform.addFile("C:\\tree\\sub\\deep\\d.txt");
    f.platform.addFile("C:\\tree\\skip\\s.txt");
    f.platform.addFolderLink("C:\\tree\\sub\\loop", "C:\\tree");
    f.platform.addFile("C:\\elsewhere\\e.txt");
    f.platform.addFolderLink("C:\\tree\\away", "C:\\elsewhere");
    f.platform.addFile("C:\\flat\\f1.txt");
    f.platform.addFile("C:\\flat\\f2.log");
    f.platform.addFile("C:\\old\\kept1");
    f.platform.addFile("C:\\old\\kept2");
    f.platform.addFile("C:\\old\\kept3");
}

// A tree of a few levels with a folder that cannot be listed and a name the code page cannot
// hold, walked with the helpers that processors give.
void treeReadAhead(RunOnMemory& f, uint32_t processors) {
    treeAndOldFiles(f);
    f.platform.addFile("C:\\tree\\sub\\deep\\deeper\\e.txt");
    f.platform.addFile("C:\\tree\\sub\\side\\f.txt");
    f.platform.addFile("C:\\tree\\wide\\g.txt");
    f.platform.addFile("C:\\tree\\wide\\one\\h.txt");
    f.platform.addFile("C:\\tree\\wide\\two\\i.txt");
    f.platform.addForeignEntry("C:\\tree\\wide", "\xed\x95\x9c.txt", "", false);
    f.platform.makeUnlistable("C:\\tree\\sub\\side");
    f.rules("*C:\\flat,*.txt\r\nC:\\tree,*.txt,\\\r\n-C:\\tree\\skip\r\n");
    f.settings("ProgressShow=0\r\nPriorityStockCount=3\r\n");
    f.oldPathList("C:\\old\\kept1\r\nC:\\gone\\one\r\nC:\\old\\kept2\r\n");
    f.platform.processors = processors;
}

// A rescan over a listing cache that an earlier run left: some folders are reused, some have
// changed and are listed again, and the links are listed every time. moreRules are tree rules
// over folders of the tree added to it.
void rescanWithListingCache(RunOnMemory& f, const std::string& moreRules = "") {
    treeAndOldFiles(f);
    f.rules("*C:\\flat,*.txt\r\nC:\\tree,*.txt,\\\r\n-C:\\tree\\skip\r\n" + moreRules);
    f.settings("ProgressShow=0\r\nPriorityStockCount=3\r\nScanCache=1\r\n");
    f.oldPathList("C:\\old\\kept1\r\nC:\\gone\\one\r\nC:\\old\\kept2\r\n");
    f.platform.advanceSeconds(10);
    f.runToEnd();
    f.run = std::make_unique<ScanRun>();
    // The old list again, not the one that run wrote: the sweep tells the kept old lines from the
    // scan's own results only where they do not overlap.
    f.oldPathList("C:\\old\\kept1\r\nC:\\gone\\one\r\nC:\\old\\kept2\r\n");
    f.platform.advanceSeconds(10);
    f.platform.addFile("C:\\tree\\sub\\deep\\new.txt");
    f.platform.advanceSeconds(10);
}

const Scenario scenarios[] = {
    {"RuleFileWithMavrelRunning",
     [](RunOnMemory& f) {
         treeAndOldFiles(f);
         f.rules("; the rules\r\n+C:\\literal\r\n*C:\\flat,*.txt,*.log\r\nC:\\tree,*.txt,*.tmp,\\\r\n"
                 "-C:\\tree\\skip\r\n!*.tmp\r\n");
         f.settings("ProgressShow=0\r\nPriorityStockCount=4\r\n");
         f.platform.addFile("C:\\app\\data\\mavrel.ini", "[MAIN]\r\nPriorityStockCounts=9\r\n");
         f.oldPathList("C:\\old\\kept1\r\nC:\\gone\\one\r\nC:\\old\\kept2\r\nC:\\TREE\\A.TXT\r\nC:\\old\\kept3\r\n");
         f.platform.openMainWindow(1);
     }},
    {"CommandLineRules",
     [](RunOnMemory& f) {
         treeAndOldFiles(f);
         f.rules("+C:\\not used\r\n");
         f.settings("ProgressShow=0\r\nPriorityStockCount=1\r\n");
         f.platform.arguments = "C:\\tree,*.txt";
         f.oldPathList("C:\\gone\\one\r\nC:\\old\\kept1\r\n\r\nC:\\tree\\a.txt\r\n");
     }},
    {"FreshFolderWithDefaults",
     [](RunOnMemory& f) {
         treeAndOldFiles(f);
         f.rules("+C:\\literal\r\n*C:\\flat,*\r\n\\tree\\sub,*\r\n");
         f.platform.openMainWindow(0);
     }},
    {"ListInAFolderOfItsOwn",
     [](RunOnMemory& f) {
         treeAndOldFiles(f);
         f.platform.addFolder("C:\\app\\lists");
         f.platform.addFile("C:\\app\\lists\\notes.txt", "not the list");
         f.platform.addFile("C:\\app\\lists\\mine", "C:\\old\\kept2\r\nC:\\old\\kept1\r\n");
         f.rules("C:\\tree,\\\r\n!*sub*\r\n");
         f.settings("ProgressShow=0\r\nPathFilePath=lists\\mine\r\nPriorityStockCount=2\r\n");
         f.platform.openMainWindow(3);
     },
     "C:\\app\\lists\\mine", "lists\\mine"},
    {"RescanWithListingCache", [](RunOnMemory& f) { rescanWithListingCache(f); }},
    // The same rescan with the folder states read ahead by one helper thread, which the walk lets
    // read all it can before it goes on: every state read on the helper is a fault point, in the
    // same order on every run, and so is the helper's start.
    {"RescanWithStatesReadAheadByAHelper",
     [](RunOnMemory& f) {
         // Folders without links, whose listings the cache keeps and gives with folders in them.
         for (const char* file : {"one\\x.txt", "one\\inner\\y.txt", "two\\z.txt", "two\\more\\w.txt",
                                  "two\\more\\most\\v.txt"})
             f.platform.addFile(std::string("C:\\plain\\") + file);
         rescanWithListingCache(f, "C:\\plain,*.txt,\\\r\n");
         f.platform.processors = 2;
         f.platform.walkWaitsForIdleHelpers = true;
     }},
    // Settings of the user's own around the scanner's, and temporary files that killed runs left
    // beside the settings and the list, with files of other names that are not the scanner's.
    {"LeftoversAndSettingsOfTheUsersOwn",
     [](RunOnMemory& f) {
         treeAndOldFiles(f);
         f.rules("*C:\\flat,*.txt\r\nC:\\tree,*.txt,\\\r\n");
         f.platform.addFile(settingsPath, "; the user's notes\r\n[GENERAL]\r\nProgressShow=0\r\nHashSize=0\r\n"
                                          "PriorityStockCount=2\r\n[MINE]\r\nColour = blue\r\nplain line\r\n");
         f.oldPathList("C:\\old\\kept1\r\nC:\\gone\\one\r\n");
         f.platform.addFile("C:\\app\\mvs3F.tmp", "[GENERAL]\r\nHash");
         f.platform.addFile("C:\\app\\data\\mvsA0B1.tmp", "C:\\half\r\n");
         f.platform.addFile("C:\\app\\data\\mvsnotes.tmp", "not the scanner's");
         f.platform.openMainWindow(1);
     }},
    // Folders read ahead by one helper thread and by four (or by the walk, where it reaches a
    // folder first): every folder of the walk that is read whole, and each helper's start, is a
    // fault point of its own.
    {"TreeReadAheadByAHelper", [](RunOnMemory& f) { treeReadAhead(f, 2); }},
    {"TreeReadAheadBySeveralHelpers", [](RunOnMemory& f) { treeReadAhead(f, 5); }},
    {"ListAcrossWriteBlocks",
     [](RunOnMemory& f) {
         std::string rules, old;
         // Few long entries rather than many short ones: the same bytes, in fewer steps.
         const std::string folder = "C:\\" + std::string(460, 'f') + "\\";
         for (int i = 0; i < 2400; ++i) rules += "+" + folder + std::to_string(i) + "\r\n";
         for (int i = 0; i < 60; ++i) {
             std::string path = "C:\\old\\line" + std::to_string(i);
             if (i % 3) f.platform.addFile(path);
             old += path + "\r\n";
         }
         f.rules(rules);
         f.settings("ProgressShow=0\r\nPriorityStockCount=40\r\n");
         f.oldPathList(old);
     }},
};

void PrintTo(const Scenario& scenario, std::ostream* out) { *out << scenario.name; }

class FaultSweep : public ::testing::TestWithParam<Scenario> {};

TEST_P(FaultSweep, EveryFailingCallEndsInADocumentedWayAndKeepsTheOldList) { sweep(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Scenarios, FaultSweep, ::testing::ValuesIn(scenarios),
                         [](const ::testing::TestParamInfo<Scenario>& row) { return std::string(row.param.name); });

}  // namespace
