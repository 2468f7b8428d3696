// Tests of the run's listing cache on the in-memory platform: which folders a rescan lists again
// under each trust rule, that a run with the cache writes the same path list as a run without it,
// and that a cache file damaged anywhere is ignored whole. The trust rule as one decision is
// tested in folder_listing_test.cpp.
#include <gtest/gtest.h>

#include <gmock/gmock.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "scanner/core/folder_listing.h"
#include "scanner/core/folder_state_ahead.h"
#include "scanner/core/listing_cache.h"
#include "scanner/core/scanners.h"
#include "scanner/core/temporary_leftovers.h"
#include "tests/core/random_tree.h"
#include "tests/core/recording_sink.h"
#include "tests/core/run_fixture.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::UnorderedElementsAre;
using Folders = std::set<std::string>;

constexpr const char* cachePath = "C:\\app\\data\\path.cache";
const Folders everyFolder = {"C:\\data", "C:\\data\\a", "C:\\data\\a\\deep", "C:\\data\\b", "C:\\data\\b\\inner"};

struct ScanResult {
    int exitCode = -1;
    std::string list;
    Folders listed;  // the folders whose directory search started, without "\*.*"
    std::string debug;
};

class ListingCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        world.rules("C:\\data,*.txt,\\\r\n");
        world.platform.addFile("C:\\data\\top.txt");
        world.platform.addFile("C:\\data\\a\\x.txt");
        world.platform.addFile("C:\\data\\a\\deep\\y.txt");
        world.platform.addFile("C:\\data\\b\\z.exe");
        world.platform.addFile("C:\\data\\b\\inner\\w.txt");
        later();
    }

    // Moves the clock well past the racy window of every listing taken so far.
    void later() { world.platform.advanceSeconds(10); }

    // One whole run; scanCache -1 leaves the key out of the settings file.
    ScanResult scan(int scanCache = 1, const std::string& moreSettings = "") {
        std::string text = "ProgressShow=0\r\nPriorityStockCount=0\r\n" + moreSettings;
        if (scanCache >= 0) text += "ScanCache=" + std::to_string(scanCache) + "\r\n";
        world.settings(text);
        MemoryPlatform& platform = world.platform;
        size_t searches = platform.searchTexts.size();
        size_t debugLines = platform.debugLines.size();
        world.run = std::make_unique<ScanRun>();
        ScanResult result;
        result.exitCode = world.runToEnd();
        result.list = platform.exists("C:\\app\\data\\path") ? world.pathList() : "(none)";
        for (size_t i = searches; i < platform.searchTexts.size(); ++i) {
            const std::string& search = platform.searchTexts[i];
            // The run's look for temporary files that killed runs left is no listing.
            if (search.size() < 4 || search.compare(search.size() - 4, 4, "\\*.*") != 0) continue;
            result.listed.insert(search.substr(0, search.size() - 4));
        }
        for (size_t i = debugLines; i < platform.debugLines.size(); ++i) result.debug += platform.debugLines[i];
        return result;
    }

    // A run with the cache, then one without it over the same tree: the lists must be equal.
    ScanResult scanAndCompare() {
        ScanResult cached = scan(1);
        ScanResult plain = scan(0);
        EXPECT_EQ(cached.exitCode, 0);
        EXPECT_EQ(cached.list, plain.list) << "the cache changed the path list";
        return cached;
    }

    RunOnMemory world;
};

TEST_F(ListingCacheTest, TheFirstRunListsEverythingAndARescanOfAnUnchangedTreeListsNothing) {
    ScanResult first = scan();
    EXPECT_EQ(first.listed, everyFolder);
    EXPECT_THAT(first.debug, HasSubstr("the listing cache .\\data\\path.cache is missing"));
    ASSERT_TRUE(world.platform.exists(cachePath));
    later();
    ScanResult again = scanAndCompare();
    EXPECT_EQ(again.listed, Folders{});
    EXPECT_THAT(again.debug, HasSubstr("the listing cache gave 5 of 5 folder listings."));
    EXPECT_EQ(again.list, first.list);
    EXPECT_EQ(again.list,
              "C:\\data\\top.txt\r\nC:\\data\\a\r\nC:\\data\\a\\x.txt\r\nC:\\data\\a\\deep\r\nC:\\data\\a\\deep\\y.txt\r\n"
              "C:\\data\\b\r\nC:\\data\\b\\inner\r\nC:\\data\\b\\inner\\w.txt\r\n");
    // Only the files of the run are left beside the list.
    EXPECT_THAT(world.platform.list("C:\\app\\data"), UnorderedElementsAre("path", "path.cache"));
}

// Each trust rule: what changes between a first run and a rescan, and which folders the rescan
// lists again. Whatever it lists, its path list is that of a run without the cache.
struct TrustCase {
    const char* name;
    std::function<void(MemoryPlatform&)> change;
    Folders listedAgain;
    bool waitAfterChange = true;
    // Laid out before the first run.
    std::function<void(MemoryPlatform&)> prepare = [](MemoryPlatform&) {};
};

class TrustRules : public ListingCacheTest, public ::testing::WithParamInterface<TrustCase> {};

TEST_P(TrustRules, ListsAgainExactlyWhatCannotBeProvenUnchanged) {
    const TrustCase& c = GetParam();
    world.platform.addFile("C:\\spare\\inner\\other.txt");
    c.prepare(world.platform);
    later();
    scan();
    later();
    c.change(world.platform);
    if (c.waitAfterChange) later();
    ScanResult rescan = scanAndCompare();
    EXPECT_EQ(rescan.listed, c.listedAgain);
}

uint64_t timeOf(MemoryPlatform& p, const char* path) { return p.folderTime(path); }

const TrustCase trustCases[] = {
    {"EqualTimeAndAttributes", [](MemoryPlatform&) {}, {}},
    {"ChangedTimeListsTheFolderAndWhatLiesBelow", [](MemoryPlatform& p) { p.addFile("C:\\data\\a\\new.txt"); },
     {"C:\\data\\a", "C:\\data\\a\\deep"}},
    {"AChangeAtTheBaseListsTheWholeTree", [](MemoryPlatform& p) { p.remove("C:\\data\\top.txt"); }, everyFolder},
    // Setting attributes changes the folder's own record, and so its change time.
    {"ChangedAttributesListTheFolderAndWhatLiesBelow",
     [](MemoryPlatform& p) { p.setExtraAttributes("C:\\data\\b", 0x2); }, {"C:\\data\\b", "C:\\data\\b\\inner"}},
    // Backup tools and time-keeping copies put a folder's time back; its change time moves on.
    {"ATimePutBackAfterAChildWasAdded",
     [](MemoryPlatform& p) {
         uint64_t time = timeOf(p, "C:\\data\\a");
         p.addFile("C:\\data\\a\\new.txt");
         p.setFolderTime("C:\\data\\a", time);
     },
     {"C:\\data\\a", "C:\\data\\a\\deep"}},
    {"ATimeSetToTheValueItHadChangesTheChangeTime",
     [](MemoryPlatform& p) { p.setFolderTime("C:\\data\\b", timeOf(p, "C:\\data\\b")); },
     {"C:\\data\\b", "C:\\data\\b\\inner"}},
    // Two folders of one time, each holding a folder "in" of one time, trade places by renames,
    // and the folder above is given an older time. Each "in" keeps its times, change time too:
    // only the changed folders above it tell that the path now leads to the other one.
    {"TwoSiblingsOfOneTimeSwappedUnderAParentSetBack",
     [](MemoryPlatform& p) {
         uint64_t time = timeOf(p, "C:\\data");
         p.rename("C:\\data\\a", "C:\\data\\swap");
         p.rename("C:\\data\\b", "C:\\data\\a");
         p.rename("C:\\data\\swap", "C:\\data\\b");
         p.setFolderTime("C:\\data", time - 100 * timeStepsPerSecond);
     },
     {"C:\\data", "C:\\data\\a", "C:\\data\\a\\in", "C:\\data\\a\\inner", "C:\\data\\b", "C:\\data\\b\\in",
      "C:\\data\\b\\deep"},
     true,
     [](MemoryPlatform& p) {
         p.addFile("C:\\data\\a\\in\\one.txt");
         p.addFile("C:\\data\\b\\in\\two.txt");
         for (const char* folder : {"C:\\data\\a", "C:\\data\\b", "C:\\data\\a\\in", "C:\\data\\b\\in"})
             p.setFolderTime(folder, 133000000000000000ull);
     }},
    // The names were spelt in code page 932; a run under 1252 would read them as other names.
    {"AnotherCodePage", [](MemoryPlatform& p) { p.spelling.codePage = 1252; }, everyFolder},
    {"AFolderWithoutAChangeTimeIsListedWithWhatLiesBelow", [](MemoryPlatform&) {},
     {"C:\\data\\a", "C:\\data\\a\\deep"}, true, [](MemoryPlatform& p) { p.hideChangeTime("C:\\data\\a"); }},
    // In a case-sensitive folder b and B, of one time, are two folders: each is found by its own
    // spelling, and given its own listing.
    {"SiblingsEqualLetterCaseAsideAreEachFoundExactly", [](MemoryPlatform&) {}, {}, true,
     [](MemoryPlatform& p) {
         p.makeCaseSensitive("C:\\data");
         p.addFile("C:\\data\\B\\upper.txt");
         p.setFolderTime("C:\\data\\b", 133000000000000000ull);
         p.setFolderTime("C:\\data\\B", 133000000000000000ull);
     }},
    {"AChangeJustBeforeTheRescanIsSeen", [](MemoryPlatform& p) { p.addFile("C:\\data\\b\\inner\\v.txt"); },
     {"C:\\data\\b\\inner"}, false},
    {"OtherVolumeSerial", [](MemoryPlatform& p) { p.setVolume('C', "NTFS", 0x5151); }, everyFolder},
    {"FatIsAlwaysListed", [](MemoryPlatform& p) { p.setVolume('C', "FAT32", 0xC0DE00u + 'C'); }, everyFolder},
    {"ExFatIsAlwaysListed", [](MemoryPlatform& p) { p.setVolume('C', "exFAT", 0xC0DE00u + 'C'); }, everyFolder},
    {"ANetworkDriveIsAlwaysListed", [](MemoryPlatform& p) { p.setVolume('C', "NTFS", 0xC0DE00u + 'C', true); },
     everyFolder},
    // The folder that holds the link is listed too: under Wine a link's entry follows its target.
    {"AFolderLinkIsListedOnEveryRunWithWhatLiesBelowIt", [](MemoryPlatform&) {},
     {"C:\\data\\b", "C:\\data\\b\\link", "C:\\data\\b\\link\\inner"}, true,
     [](MemoryPlatform& p) { p.addFolderLink("C:\\data\\b\\link", "C:\\spare"); }},
    {"AFolderLinkAdded", [](MemoryPlatform& p) { p.addFolderLink("C:\\data\\b\\link", "C:\\spare"); },
     {"C:\\data\\b", "C:\\data\\b\\inner", "C:\\data\\b\\link", "C:\\data\\b\\link\\inner"}},
    {"AFolderLinkRemoved", [](MemoryPlatform& p) { p.remove("C:\\data\\b\\link"); },
     {"C:\\data\\b", "C:\\data\\b\\inner"}, true,
     [](MemoryPlatform& p) { p.addFolderLink("C:\\data\\b\\link", "C:\\spare"); }},
    {"LetterCaseOfAFolderChanged", [](MemoryPlatform& p) { p.rename("C:\\data\\b", "C:\\data\\B"); },
     {"C:\\data", "C:\\data\\a", "C:\\data\\a\\deep", "C:\\data\\B", "C:\\data\\B\\inner"}},
    {"AFileReplacedByAFolderOfTheSameName",
     [](MemoryPlatform& p) {
         p.remove("C:\\data\\a\\x.txt");
         p.addFile("C:\\data\\a\\x.txt\\in.txt");
     },
     {"C:\\data\\a", "C:\\data\\a\\deep", "C:\\data\\a\\x.txt"}},
    // A folder that takes another's place may carry the very same time; the listing above it has
    // changed, so nothing below it is trusted.
    {"ASubtreeMovedOverAnotherWithEqualTimes",
     [](MemoryPlatform& p) {
         uint64_t deepTime = timeOf(p, "C:\\data\\a\\deep");
         p.remove("C:\\data\\a\\deep");
         p.rename("C:\\data\\b\\inner", "C:\\data\\a\\deep");
         p.setFolderTime("C:\\data\\a\\deep", deepTime);
     },
     {"C:\\data\\a", "C:\\data\\a\\deep", "C:\\data\\b"}},
    {"TheBaseFolderReplacedByAnotherWithEqualTimes",
     [](MemoryPlatform& p) {
         uint64_t baseTime = timeOf(p, "C:\\data");
         p.addFile("C:\\twin\\top.txt");
         p.addFile("C:\\twin\\a\\x.txt");
         p.rename("C:\\data", "C:\\old");
         p.rename("C:\\twin", "C:\\data");
         p.setFolderTime("C:\\data", baseTime);
     },
     {"C:\\data", "C:\\data\\a"}},
    {"AFolderWhoseStateCannotBeRead",
     [](MemoryPlatform& p) { p.failNext(Call::folderState, 3); },
     {"C:\\data\\a\\deep"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, TrustRules, ::testing::ValuesIn(trustCases),
                         [](const ::testing::TestParamInfo<TrustCase>& row) { return std::string(row.param.name); });

// A change within two seconds before a listing is taken could hide behind an equal time: such a
// listing is listed again until it is old enough, whichever of the folder's times changed.
struct RacyCase {
    const char* name;
    std::function<void(MemoryPlatform&)> change;
};

class RacyListings : public ListingCacheTest, public ::testing::WithParamInterface<RacyCase> {};

TEST_P(RacyListings, AreListedAgainUntilTheyAreOldEnough) {
    GetParam().change(world.platform);
    // The first run comes within two seconds of the change in b.
    world.platform.advanceSeconds(1);
    scan();
    later();
    EXPECT_EQ(scanAndCompare().listed, (Folders{"C:\\data\\b", "C:\\data\\b\\inner"}));
    later();
    EXPECT_EQ(scanAndCompare().listed, Folders{});
}

const RacyCase racyCases[] = {
    {"AChildAdded", [](MemoryPlatform& p) { p.addFile("C:\\data\\b\\late.txt"); }},
    // Only the change time is new.
    {"TheTimeSetToTheValueItHad", [](MemoryPlatform& p) { p.setFolderTime("C:\\data\\b", timeOf(p, "C:\\data\\b")); }},
};

INSTANTIATE_TEST_SUITE_P(Cases, RacyListings, ::testing::ValuesIn(racyCases),
                         [](const ::testing::TestParamInfo<RacyCase>& row) { return std::string(row.param.name); });

// A folder below a reused listing that has become a link back up the walk is not entered, as
// it would not be without the cache: its state shows the link, which is checked before anything
// of it is listed.
TEST_F(ListingCacheTest, AFolderThatBecameALinkInPlaceIsCheckedLikeEveryLink) {
    scan();
    later();
    world.platform.makeLinkInPlace("C:\\data\\b\\inner", "C:\\data");
    later();
    ScanResult rescan = scanAndCompare();
    EXPECT_EQ(rescan.listed, Folders{});
    EXPECT_EQ(rescan.list.find("inner\\"), std::string::npos);
}

// The new cache is kept in memory while the scan walks: a file made during the walk would turn up
// in a scan of its own folder.
TEST_F(ListingCacheTest, AScanOfTheListsOwnFolderFindsNoFileOfTheCacheBeingMade) {
    world.rules(".\\,*\r\n");
    scan();
    later();
    ScanResult rescan = scanAndCompare();
    EXPECT_EQ(rescan.list.find(".tmp"), std::string::npos) << rescan.list;
}

TEST_F(ListingCacheTest, AFolderOnAFatVolumeIsNotStoredAtAll) {
    world.platform.setVolume('C', "FAT32", 1);
    scan();
    later();
    EXPECT_EQ(scanAndCompare().listed, everyFolder);
    world.platform.setVolume('C', "NTFS", 1);
    EXPECT_EQ(scanAndCompare().listed, everyFolder);
}

TEST_F(ListingCacheTest, AListingCutShortByAFailingSearchIsNotStored) {
    world.platform.failNext(Call::findNext, 4);
    ScanResult faulty = scan();
    later();
    ScanResult rescan = scanAndCompare();
    EXPECT_NE(faulty.list, rescan.list);
    // The fourth step is the second of C:\data\a's listing, which ends there; below it nothing
    // was listed.
    EXPECT_EQ(rescan.listed, (Folders{"C:\\data\\a", "C:\\data\\a\\deep"}));
}

TEST_F(ListingCacheTest, AFlatScanUsesTheCacheToo) {
    world.rules("*C:\\data\\b,*.exe\r\n*C:\\data\\a,*.txt\r\n");
    scan();
    later();
    world.platform.addFile("C:\\data\\a\\more.txt");
    later();
    ScanResult rescan = scanAndCompare();
    EXPECT_EQ(rescan.listed, Folders{"C:\\data\\a"});
    EXPECT_EQ(rescan.list, "C:\\data\\b\\z.exe\r\nC:\\data\\a\\x.txt\r\nC:\\data\\a\\more.txt\r\n");
}

TEST_F(ListingCacheTest, SettingsWithoutTheKeyKeepTheirKeysAndNoCacheIsKept) {
    scan(-1);
    EXPECT_FALSE(world.platform.exists(cachePath));
    std::vector<std::string> keys = world.savedKeys();
    EXPECT_EQ(std::count(keys.begin(), keys.end(), "ScanCache"), 0);
    scan(0);
    EXPECT_FALSE(world.platform.exists(cachePath));
    EXPECT_EQ(world.saved("ScanCache"), "0");
    scan(1);
    EXPECT_TRUE(world.platform.exists(cachePath));
    EXPECT_EQ(world.saved("ScanCache"), "1");
    // Any value other than 1 keeps no cache, and is written back as the number it was read as.
    scan(-1, "ScanCache=2x\r\n");
    EXPECT_EQ(world.saved("ScanCache"), "2");
}

TEST_F(ListingCacheTest, ADiskWithRoomForTheOldAndNewListButNotTheCacheTooEndsAsARunWithoutTheCache) {
    // Many literal entries make the list larger than the cache.
    std::string rules = "C:\\data,*.txt,\\\r\n";
    for (int i = 0; i < 200; ++i) rules += "+C:\\literal\\entry" + std::to_string(i) + "\r\n";
    world.rules(rules);
    ScanResult roomy = scan();
    ASSERT_EQ(roomy.exitCode, 0);
    const std::string oldCache = world.platform.fileText(cachePath);
    const std::string list = world.pathList();
    ASSERT_GT(list.size(), oldCache.size());
    // The old list is the new one, so every run below meets the same disk; the new cache's file
    // fits, but then the new list does not.
    const uint64_t room = list.size() + oldCache.size() / 2;

    world.platform.diskCapacity = world.platform.bytesOnDisk() + room;
    ScanResult plain = scan(0);
    world.platform.diskCapacity = 0;
    world.oldPathList(list);
    world.platform.addFile(cachePath, oldCache);
    world.platform.addFile("C:\\data\\a\\new.txt");
    later();
    world.platform.diskCapacity = world.platform.bytesOnDisk() + room;
    ScanResult cached = scan(1);

    EXPECT_EQ(plain.exitCode, 0);
    EXPECT_EQ(cached.exitCode, plain.exitCode);
    EXPECT_THAT(cached.list, HasSubstr("C:\\data\\a\\new.txt"));
    EXPECT_EQ(cached.list, world.pathList());
    EXPECT_THAT(cached.debug, HasSubstr("is not renewed in this run: the path list needed the room of its new file"));
    // The cache is simply not renewed: the old one stays, and nothing is left beside the list.
    EXPECT_EQ(world.platform.fileText(cachePath), oldCache);
    EXPECT_THAT(world.platform.list("C:\\app\\data"), UnorderedElementsAre("path", "path.cache"));
}

TEST_F(ListingCacheTest, TheCacheIsReplacedOnlyAfterACompleteRun) {
    scan();
    const std::string before = world.platform.fileText(cachePath);
    world.platform.addFile("C:\\data\\a\\new.txt");
    later();
    // The path list cannot be replaced: the run ends with 2 and keeps the old cache too.
    world.platform.failNext(Call::replaceFile);
    EXPECT_EQ(scan().exitCode, 2);
    EXPECT_EQ(world.platform.fileText(cachePath), before);
    // Memory runs out at the run's last allocation before the settings are saved, after the
    // walk: the run ends with 3, and nothing it began is left behind. (The save only tries for
    // memory and keeps the old settings without it.)
    int allocations = world.platform.calls(Call::allocate);
    int beforeSave = 0;
    world.platform.onCreateTemporary = [&] {
        for (const std::string& name : world.platform.list("C:\\app")) {
            if (isOwnTemporaryName(name.c_str()) && !beforeSave) beforeSave = world.platform.calls(Call::allocate);
        }
    };
    scan();
    world.platform.onCreateTemporary = nullptr;
    ASSERT_GT(beforeSave, 0);
    allocations = beforeSave - allocations;
    world.platform.addFile(cachePath, before);
    world.platform.addFile("C:\\data\\a\\newer.txt");
    later();
    world.platform.failNext(Call::allocate, allocations);
    EXPECT_EQ(scan().exitCode, 3);
    EXPECT_EQ(world.platform.fileText(cachePath), before);
    EXPECT_THAT(world.platform.list("C:\\app\\data"), UnorderedElementsAre("path", "path.cache"));
    EXPECT_EQ(world.platform.openFiles(), 0u);
}

// CANCEL in the dialog ends the run during the scan: the old cache stays as it was, and nothing of
// the new one is left.
TEST_F(ListingCacheTest, CancelKeepsTheOldCacheAndLeavesNothingBehind) {
    scan();
    const std::string before = world.platform.fileText(cachePath);
    world.platform.addFile("C:\\data\\a\\new.txt");
    later();
    world.settings("ProgressShow=2\r\nScanCache=1\r\n");
    world.run = std::make_unique<ScanRun>();
    ScriptedDialog::report = DialogReport{DialogOutcome::cancelled, {}, 0};
    world.displays.scanInProgressDialog = ScriptedDialog::show;
    EXPECT_EQ(world.runToEnd(), 0);
    EXPECT_GT(ScriptedDialog::pumps, 0);
    EXPECT_EQ(world.platform.fileText(cachePath), before);
    EXPECT_THAT(world.platform.list("C:\\app\\data"), UnorderedElementsAre("path", "path.cache"));
    EXPECT_EQ(world.platform.openFiles(), 0u);
}

TEST_F(ListingCacheTest, CacheTroubleChangesNeitherTheExitCodeNorTheList) {
    const std::string expected = scan(0).list;
    // A folder where the cache file would be: it can be neither read nor replaced.
    world.platform.addFolder(cachePath);
    ScanResult result = scan();
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.list, expected);
    EXPECT_THAT(result.debug, HasSubstr("cannot be read and is ignored"));
    EXPECT_THAT(result.debug, HasSubstr("could not be written; the one before stays"));
    EXPECT_THAT(world.platform.list("C:\\app\\data"), UnorderedElementsAre("path", "path.cache"));
    // A cache file name too long for a path keeps no cache.
    const std::string longName = ".\\" + std::string(512, 'n');
    result = scan(1, "PathFilePath=" + longName + "\r\n");
    EXPECT_THAT(result.debug, HasSubstr("name would be longer than 519 characters"));
}

// Every cut of a good cache file, and every single changed byte, is ignored as a whole: the run
// lists every folder and writes the whole list.
TEST_F(ListingCacheTest, ACacheCutOrChangedAtAnyByteIsIgnoredWhole) {
    const std::string expected = scan().list;
    const std::string good = world.platform.fileText(cachePath);
    ASSERT_GT(good.size(), 100u);
    later();
    for (size_t cut = 0; cut < good.size(); ++cut) {
        SCOPED_TRACE("cut at byte " + std::to_string(cut));
        world.platform.addFile(cachePath, good.substr(0, cut));
        ScanResult result = scan();
        ASSERT_EQ(result.exitCode, 0);
        ASSERT_EQ(result.list, expected);
        ASSERT_EQ(result.listed, everyFolder);
        ASSERT_THAT(result.debug, HasSubstr("is ignored"));
    }
    for (size_t at = 0; at < good.size(); ++at) {
        SCOPED_TRACE("byte " + std::to_string(at) + " changed");
        std::string changed = good;
        changed[at] = char(changed[at] ^ 0x20);
        world.platform.addFile(cachePath, changed);
        ScanResult result = scan();
        ASSERT_EQ(result.list, expected);
        ASSERT_EQ(result.listed, everyFolder);
        ASSERT_THAT(result.debug, HasSubstr("is ignored"));
    }
    // The runs above wrote a whole cache again, which the next run trusts.
    later();
    EXPECT_EQ(scan().listed, Folders{});
}

// A cache whose names another code page or another format spelt, or one of the format before
// this one, is ignored as a whole, once: the run writes one of its own, which the next trusts.
struct ForeignCacheCase {
    const char* name;
    std::function<void(MemoryPlatform&, std::string& cacheBytes)> change;
    const char* said;
};

class ForeignCaches : public ListingCacheTest, public ::testing::WithParamInterface<ForeignCacheCase> {};

TEST_P(ForeignCaches, AreIgnoredWholeOnceAndSaidToBeSo) {
    const ForeignCacheCase& c = GetParam();
    const std::string expected = scan().list;
    std::string bytes = world.platform.fileText(cachePath);
    c.change(world.platform, bytes);
    world.platform.addFile(cachePath, bytes);
    later();
    ScanResult result = scan();
    EXPECT_THAT(result.debug, HasSubstr(c.said));
    EXPECT_EQ(result.listed, everyFolder);
    EXPECT_EQ(result.list, expected);
    later();
    result = scanAndCompare();
    EXPECT_EQ(result.listed, Folders{});
    EXPECT_THAT(result.debug, ::testing::Not(HasSubstr("is ignored")));
}

const ForeignCacheCase foreignCacheCases[] = {
    // A run under another locale, or after the system's language for non-Unicode programs changed.
    {"AnotherCodePage", [](MemoryPlatform& p, std::string&) { p.spelling.codePage = 1252; },
     "spells its names in another code page and is ignored"},
    {"AnotherNameFormat", [](MemoryPlatform& p, std::string&) { p.spelling.format = 2; },
     "spells its names in another format and is ignored"},
    // Version 1 kept neither change times nor the spelling of names.
    {"TheFormatBeforeThisOne", [](MemoryPlatform&, std::string& bytes) { bytes[8] = 1; },
     "is of another version and is ignored"},
};

INSTANTIATE_TEST_SUITE_P(Cases, ForeignCaches, ::testing::ValuesIn(foreignCacheCases),
                         [](const ::testing::TestParamInfo<ForeignCacheCase>& row) { return std::string(row.param.name); });

TEST_F(ListingCacheTest, LoadingAnswersWhyAFileWasNotUsed) {
    Heap heap{&world.platform, nullptr, nullptr};
    ListingIndex* index = nullptr;
    EXPECT_EQ(loadListingIndex(world.platform, heap, cachePath, index), CacheLoad::missing);
    scan();
    EXPECT_EQ(loadListingIndex(world.platform, heap, cachePath, index), CacheLoad::loaded);
    ASSERT_NE(index, nullptr);
    releaseListingIndex(heap, index);
    world.platform.failNext(Call::readBytes);
    EXPECT_EQ(loadListingIndex(world.platform, heap, cachePath, index), CacheLoad::unreadable);
    EXPECT_EQ(index, nullptr);
    EXPECT_EQ(world.platform.openFiles(), 0u);
}

// The scan stage of a run with the cache of C:\app\data\path open (or none), over rules as a
// random tree's are written, with helpers reading folder states ahead: what it showed and the
// cache file it left.
struct CachedWalk {
    std::vector<std::string> output;
    std::vector<std::string> progress;
    std::vector<std::string> debugLines;
    std::string cacheFile;
    int statesAhead = 0;
};

CachedWalk walkWithCache(MemoryPlatform& platform, const std::string& rules, uint32_t helpers, bool cache = true,
                         const std::function<void()>& beforePump = {}) {
    Heap heap{&platform, nullptr, nullptr};
    StringList output;
    create(output, heap, 2);
    ScanContext scan{platform, heap, output};
    scan.readAheadHelpers = helpers;
    RecordingSink sink;
    sink.beforePump = beforePump;
    scan.progress = &sink;
    const size_t debugLines = platform.debugLines.size();
    const int statesAhead = platform.statesReadOnHelpers();
    if (cache) scan.cache = openListingCache(platform, heap, "C:\\app\\data\\path");
    scanRandomRules(scan, rules);
    EXPECT_EQ(platform.runningHelpers(), 0) << "helpers outlived the walk";
    EXPECT_EQ(scan.stateAhead, nullptr);
    writeListingCache(scan.cache);
    commitListingCache(scan.cache);
    CachedWalk walk;
    for (uint32_t i = 0; i < output.count; ++i) walk.output.push_back(output.items[i]);
    walk.progress = sink.events;
    walk.debugLines.assign(platform.debugLines.begin() + long(debugLines), platform.debugLines.end());
    walk.cacheFile = platform.exists(cachePath) ? platform.fileText(cachePath) : "(none)";
    walk.statesAhead = platform.statesReadOnHelpers() - statesAhead;
    return walk;
}

void expectSameWalk(const CachedWalk& helped, const CachedWalk& alone) {
    EXPECT_EQ(helped.output, alone.output);
    EXPECT_EQ(helped.progress, alone.progress);
    EXPECT_EQ(helped.debugLines, alone.debugLines);
    EXPECT_TRUE(helped.cacheFile == alone.cacheFile) << "the cache files differ";
}

// Changes to a random tree between runs: files added, folders removed, made links in place or
// given their old time back after a change, each somewhere in the tree.
void changeRandomTree(MemoryPlatform& platform, const RandomTree& tree, std::mt19937& random) {
    for (int i = 0; i < 4; ++i) {
        const std::string& folder = tree.folders[random() % tree.folders.size()];
        if (!platform.exists(folder) || !platform.isFolder(folder) || folder == "C:\\t") continue;
        switch (random() % 5) {
            case 0: platform.addFile(folder + "\\added" + std::to_string(i) + ".txt"); break;
            case 1: platform.remove(folder); break;
            case 2: platform.makeLinkInPlace(folder, "C:\\outside"); break;
            case 3: {
                uint64_t time = platform.folderTime(folder);
                platform.addFile(folder + "\\hidden" + std::to_string(i) + "_d\\in.txt");
                platform.setFolderTime(folder, time);
                break;
            }
            default: platform.addFolder(folder + "\\made" + std::to_string(i) + "_d"); break;
        }
    }
}

// Over seeded random trees, a first run, a rescan of the unchanged tree and rescans after random
// changes (one soon enough after them that its listings are racy) give, with one helper and with
// eight, what the walk on one thread gives: the same list, ticks and pumps, debug lines and cache
// file. Each list is also that of a walk without the cache.
TEST(FolderStatesReadAhead, SeededRandomTreesRescanAsOnOneThreadWithOneHelperAndWithEight) {
    for (unsigned seed = 1; seed <= 8; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::vector<std::vector<CachedWalk>> byHelpers;
        for (uint32_t helpers : {0u, 1u, 8u}) {
            MemoryPlatform platform;
            // One helper reads all it can before the walk goes on, so that the walk takes states
            // read ahead; eight race the walk, which reads itself those they have not read yet.
            platform.walkWaitsForIdleHelpers = helpers == 1;
            platform.addFolder("C:\\app\\data");
            RandomTree tree(seed);
            tree.build(platform);
            std::mt19937 random(seed);
            std::vector<CachedWalk> walks;
            for (double wait : {10.0, 10.0, 10.0, 1.0, 10.0}) {
                platform.advanceSeconds(wait);
                walks.push_back(walkWithCache(platform, tree.rules, helpers));
                CachedWalk plain = walkWithCache(platform, tree.rules, 0, false);
                EXPECT_EQ(walks.back().output, plain.output) << "the cache changed the list, walk " << walks.size();
                if (walks.size() >= 2) changeRandomTree(platform, tree, random);
            }
            if (helpers == 1) {
                EXPECT_GT(walks[1].statesAhead, 0) << "no state was read ahead";
            }
            byHelpers.push_back(walks);
        }
        for (size_t h = 1; h < byHelpers.size(); ++h) {
            for (size_t w = 0; w < byHelpers[0].size(); ++w) {
                SCOPED_TRACE((h == 1 ? "1 helper, walk " : "8 helpers, walk ") + std::to_string(w));
                expectSameWalk(byHelpers[h][w], byHelpers[0][w]);
            }
        }
    }
}

// The tree of the rows below, C:\data with a file of the given name, and a (with deep below it)
// and b (with inner below it), each with a file: listed and cached by the rules "C:\data,*.txt,\",
// ten seconds ago.
const std::string dataTreeRules = "C:\\data,*.txt,\\\r\n";
void cacheDataTree(MemoryPlatform& platform, const std::string& topFile) {
    platform.addFile("C:\\data\\" + topFile);
    platform.addFile("C:\\data\\a\\x.txt");
    platform.addFile("C:\\data\\a\\deep\\y.txt");
    platform.addFile("C:\\data\\b\\inner\\w.txt");
    platform.advanceSeconds(10);
    walkWithCache(platform, dataTreeRules, 0);
    platform.advanceSeconds(10);
}

// A folder's state read ahead can be stale by the time the walk comes to the folder. Each row
// changes C:\data\a after its state was read and before the walk takes it: with helpers, at the
// pump before the entry a, once the helpers have read all they foresaw (a and what is below it,
// b and what is below it); on one thread, right after the walk read the last of those states, so
// that both walks read the same states before the change. Both give the same list and cache, the
// tree as it was when the states were read; and the next rescan lists the tree as it is, so
// nothing stale is ever trusted.
struct StaleCase {
    const char* name;
    std::function<void(MemoryPlatform&)> change;
};

const StaleCase staleCases[] = {
    {"AFileAdded", [](MemoryPlatform& p) { p.addFile("C:\\data\\a\\new.txt"); }},
    {"AFolderAddedBelowIt", [](MemoryPlatform& p) { p.addFile("C:\\data\\a\\deep\\newer\\n.txt"); }},
    {"Removed", [](MemoryPlatform& p) { p.remove("C:\\data\\a"); }},
    {"ReplacedByALinkOut",
     [](MemoryPlatform& p) {
         p.remove("C:\\data\\a");
         p.addFolderLink("C:\\data\\a", "C:\\elsewhere");
     }},
    {"MadeALinkBackUpInPlace", [](MemoryPlatform& p) { p.makeLinkInPlace("C:\\data\\a", "C:\\data"); }},
    {"RenamedAwayAndAnotherPutInItsPlace",
     [](MemoryPlatform& p) {
         p.rename("C:\\data\\a", "C:\\data\\a_old");
         p.addFile("C:\\data\\a\\other.txt");
     }},
};

class StaleStates : public ListingCacheTest, public ::testing::WithParamInterface<StaleCase> {};

TEST_P(StaleStates, AreNeverTrustedWronglyAndGiveWhatAWalkOnOneThreadGives) {
    const StaleCase& c = GetParam();
    const std::string& rules = dataTreeRules;
    // The walks with helpers come first: they tell which states were read before the change.
    std::vector<CachedWalk> stale;
    std::vector<std::set<std::string>> readBeforeChange;
    // What is below a and b is foreseen too, from the stored listings, and read before the walk
    // comes to a.
    const std::set<std::string> foreseen = {"C:\\data\\a", "C:\\data\\a\\deep", "C:\\data\\b",
                                            "C:\\data\\b\\inner"};
    for (uint32_t helpers : {1u, 8u, 0u}) {
        SCOPED_TRACE(std::to_string(helpers) + " helpers");
        RunOnMemory fresh;
        MemoryPlatform& platform = fresh.platform;
        cacheDataTree(platform, "top.txt");
        platform.addFile("C:\\elsewhere\\e.txt");

        // The walk lets the helpers read all they can before each entry, so by the pump of the
        // entry a at the latest the helpers have read the states they foresaw, and the walk has
        // taken none yet; the change comes at the first pump after they have.
        platform.walkWaitsForIdleHelpers = true;
        const std::thread::id testThread = std::this_thread::get_id();
        std::set<std::string> readAhead;
        size_t readOfThose = 0;
        std::atomic<size_t> readAheadCount{0};
        std::atomic<bool> changed{false};
        platform.afterFolderState = [&](const std::string& path) {
            if (changed) return;
            if (helpers > 0) {
                // Helpers call this one at a time, with the tree locked; the test's thread looks at
                // what they read once they have ended.
                if (std::this_thread::get_id() == testThread) return;
                readAhead.insert(path);
                readAheadCount = readAhead.size();
                return;
            }
            if (readBeforeChange[0].count(path) && ++readOfThose == readBeforeChange[0].size()) {
                c.change(platform);
                changed = true;
            }
        };
        auto changeOnceReadAhead = [&] {
            if (helpers == 0 || changed || readAheadCount < foreseen.size()) return;
            platform.changeWhileReadAhead([&] { c.change(platform); });
            changed = true;
        };
        stale.push_back(walkWithCache(platform, rules, helpers, true, changeOnceReadAhead));
        platform.afterFolderState = nullptr;
        platform.walkWaitsForIdleHelpers = false;
        EXPECT_TRUE(changed);
        if (helpers > 0) {
            EXPECT_GT(stale.back().statesAhead, 0);
            readBeforeChange.push_back(readAhead);
        }

        platform.advanceSeconds(10);
        CachedWalk after = walkWithCache(platform, rules, helpers);
        CachedWalk plain = walkWithCache(platform, rules, 0, false);
        EXPECT_EQ(after.output, plain.output) << "a stale state was trusted in the next run";
    }
    EXPECT_EQ(readBeforeChange[0], foreseen);
    EXPECT_EQ(readBeforeChange[1], foreseen);
    expectSameWalk(stale[0], stale[2]);
    expectSameWalk(stale[1], stale[2]);
}

INSTANTIATE_TEST_SUITE_P(Cases, StaleStates, ::testing::ValuesIn(staleCases),
                         [](const ::testing::TestParamInfo<StaleCase>& row) { return std::string(row.param.name); });

// What is foreseen below a folder comes from its stored listing, and holds only while the walk
// reuses that listing. Here C:\data\a has changed since the last run, and C:\data\a\deep, whose
// state the helpers read ahead, is moved away and another folder put in its place before the walk
// comes to it: the walk lists a afresh, lets go of the state read below it, and lists and keeps the
// new deep as a walk on one thread does, never with the old one's state.
TEST(FolderStatesReadAhead, AFolderListedAfreshLetsGoOfWhatWasForeseenBelowIt) {
    const std::string& rules = dataTreeRules;
    std::vector<CachedWalk> walks;
    for (uint32_t helpers : {0u, 1u}) {
        SCOPED_TRACE(std::to_string(helpers) + " helpers");
        RunOnMemory fresh;
        MemoryPlatform& platform = fresh.platform;
        cacheDataTree(platform, "0.txt");
        platform.addFile("C:\\data\\a\\new.txt");
        platform.advanceSeconds(10);

        // With a helper the change comes at a pump once it has read the states of a and of deep
        // below it; on one thread right after the walk read the state of a: both walks read a's
        // state before the change and list a after it.
        platform.walkWaitsForIdleHelpers = true;
        const std::thread::id testThread = std::this_thread::get_id();
        std::atomic<bool> deepReadAhead{false}, changed{false};
        auto replaceDeep = [&] {
            platform.rename("C:\\data\\a\\deep", "C:\\data\\a\\deep_old");
            platform.addFile("C:\\data\\a\\deep\\other.txt");
            changed = true;
        };
        platform.afterFolderState = [&](const std::string& path) {
            if (changed) return;
            if (helpers > 0) {
                if (std::this_thread::get_id() != testThread && path == "C:\\data\\a\\deep") deepReadAhead = true;
            } else if (path == "C:\\data\\a") {
                replaceDeep();
            }
        };
        auto replaceOnceReadAhead = [&] {
            if (deepReadAhead && !changed) platform.changeWhileReadAhead(replaceDeep);
        };
        walks.push_back(walkWithCache(platform, rules, helpers, true, replaceOnceReadAhead));
        platform.afterFolderState = nullptr;
        platform.walkWaitsForIdleHelpers = false;
        EXPECT_TRUE(changed);
        EXPECT_THAT(walks.back().output, ::testing::Contains("C:\\data\\a\\deep\\other.txt"));
        EXPECT_THAT(walks.back().output, ::testing::Not(::testing::Contains("C:\\data\\a\\deep\\y.txt")));
        if (helpers > 0) {
            EXPECT_GT(walks.back().statesAhead, 0);
        }
    }
    expectSameWalk(walks[1], walks[0]);
}

}  // namespace
