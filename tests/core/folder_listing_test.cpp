// Tests of the folder listing's trust rule: one decision over a stored record, the folder as it is
// now and the way down above it, each row changing one fact of a listing that is trusted; and which
// volumes can prove a listing unchanged at all. Whole runs over the rule are in listing_cache_test.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>

#include "scanner/core/folder_listing.h"

namespace {

// Checks trustStoredListing and volumeProvesFolderTimes as plain decisions, with no scan run. Each
// table row starts from a stored record, folder state and way down that agree, and its change
// function edits them in place before the decision is taken. The one test body then compares
// whether the listing is reused and what way down is handed to the folders below, including its
// newest time. A separate test goes through file system names and the remote flag.
struct TrustDecisionCase {
    const char* name;
    // Runs after the defaults are filled in, so a row states just its difference. In a base row,
    // edits to the way above have no effect, because a null pointer is passed in its place.
    std::function<void(ListingRecord& stored, FolderNow& folder, WayDown& above)> change;
    bool base;  // the folder is a scan's base folder: no way down above it
    bool reuse;
    bool proven;     // of the way down to the folder
    bool unprovable;  // of the way down to the folder
    // False passes a null record instead of the filled one. It comes last with a default so that
    // rows with a stored record can leave it out.
    bool storedThere = true;
};

constexpr uint64_t second = timeStepsPerSecond;
// Large enough that taking a second off for the way above cannot wrap the unsigned time below
// zero.
constexpr uint64_t folderTime = 1000 * second;
constexpr uint32_t serial = 0xC0DE43;

// Holds no state of its own: every row builds its record, folder and way down afresh in the test
// body.
class TrustDecisionTable : public ::testing::TestWithParam<TrustDecisionCase> {};

TEST_P(TrustDecisionTable, ReusesOnlyWhatTheStoredRecordTheFolderAndTheWayAboveProve) {
    const TrustDecisionCase& c = GetParam();
    ListingRecord stored;
    stored.lastWriteTime = folderTime;
    stored.changeTime = folderTime;
    // Ten seconds after the folder's times, well outside the two-second window, so the unedited
    // record is old enough to be trusted.
    stored.listedAt = folderTime + 10 * second;
    stored.attributes = attributeDirectory;
    stored.volumeSerial = serial;
    stored.identityKnown = true;
    stored.identity = FolderIdentity{7, 42};
    stored.entryCount = 1;
    FolderNow folder;
    folder.stateRead = true;
    folder.state = FolderState{folderTime, folderTime, attributeDirectory};
    // Only a base folder is given an identity to compare. With no way above to vouch for it, the
    // stored identity has to show that it is still the same folder; other rows are reused without
    // one.
    if (c.base) {
        folder.identityKnown = true;
        folder.identity = stored.identity;
    }
    // One second older than the folder, so the folder's own times decide the newest time unless a
    // row moves this one forward.
    WayDown above{true, false, folderTime - second};
    c.change(stored, folder, above);
    TrustDecision decision =
        trustStoredListing(c.storedThere ? &stored : nullptr, folder, c.base ? nullptr : &above, serial);
    EXPECT_EQ(decision.reuse, c.reuse);
    EXPECT_EQ(decision.way.proven, c.proven);
    EXPECT_EQ(decision.way.unprovable, c.unprovable);
    // Worked out after the row's change, so edited times count. It is expected even where reuse is
    // refused: with the change time put 20 seconds on, the folders below must get 1020 seconds,
    // not 1000.
    uint64_t newest = std::max({c.base ? 0 : above.newest, folder.state.lastWriteTime, folder.state.changeTime});
    EXPECT_EQ(decision.way.newest, newest);
}

using Record = ListingRecord;
// The flags after each function are base, reuse, proven and unprovable. Refusing reuse does not by
// itself break the way down: a changed folder below the base still leaves it proven, while a base
// folder that fails its identity check does not. The two-second limit is tested to a single time
// step: with the listing at 1010 seconds, a change at 1008 is refused, and one a step earlier is
// accepted.
const TrustDecisionCase trustDecisionCases[] = {
    {"EqualTimeAndAttributes", [](Record&, FolderNow&, WayDown&) {}, false, true, true, false},
    {"ABaseFolderOfTheSameIdentity", [](Record&, FolderNow&, WayDown&) {}, true, true, true, false},
    {"ChangedTime", [](Record&, FolderNow& f, WayDown&) { f.state.lastWriteTime += second; }, false, false, true,
     false},
    {"ChangedAttributes", [](Record&, FolderNow& f, WayDown&) { f.state.attributes |= 0x2; }, false, false, true,
     false},
    {"ChangedChangeTime", [](Record&, FolderNow& f, WayDown&) { f.state.changeTime += second; }, false, false, true,
     false},
    // The time was put back after a change: the change time tells, and it is the newest time of
    // the way down for the folders below.
    {"ATimePutBackAfterTheListing", [](Record&, FolderNow& f, WayDown&) { f.state.changeTime += 20 * second; }, false,
     false, true, false},
    {"NoChangeTime", [](Record& r, FolderNow& f, WayDown&) { r.changeTime = f.state.changeTime = 0; }, false, false,
     false, true},
    {"ChangedWithinTwoSecondsOfTheListing",
     [](Record& r, FolderNow& f, WayDown&) { r.changeTime = f.state.changeTime = folderTime + 8 * second; }, false,
     false, true, false},
    {"ChangedJustOverTwoSecondsBeforeIt",
     [](Record& r, FolderNow& f, WayDown&) { r.changeTime = f.state.changeTime = folderTime + 8 * second - 1; }, false,
     true, true, false},
    {"OtherVolumeSerial", [](Record& r, FolderNow&, WayDown&) { r.volumeSerial = 0x5151; }, false, false, true,
     false},
    {"NothingStored", [](Record&, FolderNow&, WayDown&) {}, false, false, true, false, false},
    {"ABaseFolderWithNothingStoredProvesNothingBelow", [](Record&, FolderNow&, WayDown&) {}, true, false, false,
     false, false},
    {"TheWayAboveIsNotProven", [](Record&, FolderNow&, WayDown& a) { a.proven = false; }, false, false, false,
     false},
    {"ALinkAbove", [](Record&, FolderNow&, WayDown& a) { a.unprovable = true; }, false, false, false, true},
    {"TheFolderIsALink", [](Record& r, FolderNow& f, WayDown&) { r.attributes = f.state.attributes |= attributeReparsePoint; },
     false, false, false, true},
    {"TheStateCannotBeRead", [](Record&, FolderNow& f, WayDown&) { f = FolderNow{}; }, false, false, false, true},
    {"ListedWithinTwoSecondsOfTheFolderTime", [](Record& r, FolderNow&, WayDown&) { r.listedAt = folderTime + 2 * second; },
     false, false, true, false},
    {"ListedJustOverTwoSecondsAfterIt", [](Record& r, FolderNow&, WayDown&) { r.listedAt = folderTime + 2 * second + 1; },
     false, true, true, false},
    {"ListedWithinTwoSecondsOfAFolderAbove",
     [](Record&, FolderNow&, WayDown& a) { a.newest = folderTime + 9 * second; }, false, false, true, false},
    {"ListedBeforeAFolderAboveChanged", [](Record&, FolderNow&, WayDown& a) { a.newest = folderTime + 20 * second; },
     false, false, true, false},
    {"ABaseFolderOfAnotherIdentity", [](Record&, FolderNow& f, WayDown&) { f.identity.index = 43; }, true, false,
     false, false},
    {"ABaseFolderOfAnotherVolumeWithTheSameIndex", [](Record&, FolderNow& f, WayDown&) { f.identity.volume = 8; },
     true, false, false, false},
    {"ABaseFolderWhoseIdentityCannotBeRead", [](Record&, FolderNow& f, WayDown&) { f.identityKnown = false; }, true,
     false, false, false},
    {"ABaseFolderStoredWithoutIdentity", [](Record& r, FolderNow&, WayDown&) { r.identityKnown = false; }, true,
     false, false, false},
};

// The row names become part of the test names, so they must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Cases, TrustDecisionTable, ::testing::ValuesIn(trustDecisionCases),
                         [](const ::testing::TestParamInfo<TrustDecisionCase>& row) { return std::string(row.param.name); });

// Both facts must hold: the volume is local and its file system name matches exactly. NTFS on a
// remote volume fails, and so do the lower-case "ntfs" and an empty name.
TEST(VolumeProvesFolderTimes, OnlyLocalNtfsAndRefsQualify) {
    struct Row {
        const char* fileSystem;
        bool remote;
        bool proves;
    };
    for (const Row& row : {Row{"NTFS", false, true}, Row{"ReFS", false, true}, Row{"NTFS", true, false},
                           Row{"FAT", false, false}, Row{"FAT32", false, false}, Row{"exFAT", false, false},
                           Row{"CDFS", false, false}, Row{"", false, false}, Row{"ntfs", false, false}}) {
        SCOPED_TRACE(std::string(row.fileSystem) + (row.remote ? " remote" : ""));
        VolumeFacts facts;
        facts.remote = row.remote;
        // Bounded by the size of the array, so a longer name added to the rows would be cut and
        // still terminated.
        std::snprintf(facts.fileSystem, sizeof facts.fileSystem, "%s", row.fileSystem);
        EXPECT_EQ(volumeProvesFolderTimes(facts), row.proves);
    }
}

}  // namespace
