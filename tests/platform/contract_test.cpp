// The platform contract: what the scanner's core relies on from its platform, written once and
// run over the in-memory platform of the core's tests and, under Wine, over the Win32 layer.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <iterator>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "scanner/core/heap.h"
#include "scanner/core/folder_listing.h"
#include "scanner/core/path_set.h"
#include "scanner/core/platform.h"
#include "scanner/core/temporary_leftovers.h"
#include "tests/platform/foreign_names.h"
#include "tests/platform/platform_world.h"

// Googletest finds this by argument-dependent lookup when it prints a test parameter. That lookup
// ignores the unnamed namespace below, so the function must stay outside it; inside, a failing
// test would show the parameter as raw bytes instead of the world's name.
void PrintTo(const WorldMaker& maker, std::ostream* out) { *out << maker.name; }

namespace {

// A text for a trace, its bytes escaped: many rows hold code page 932 characters.
std::string shown(const std::string& text) { return ::testing::PrintToString(text); }

// The outcome of one directory search. names and attributes run in step: index i in both is the
// same entry, and tests that find a name use its position to look up the bits. started tells a
// search that could not begin from one that began and listed nothing.
struct Listing {
    bool started = false;
    std::vector<std::string> names;
    std::vector<uint32_t> attributes;
};

// Runs one search from start to end and keeps what it gave in the order it came. findFirst already
// delivers an entry, hence the do-while: the first entry is recorded before findNext is asked for
// another. A null token returns early, with nothing to close.
Listing search(Platform& platform, const std::string& searchText) {
    Listing listing;
    FoundEntry entry;
    SearchToken token = platform.findFirst(searchText.c_str(), entry);
    if (!token) return listing;
    listing.started = true;
    do {
        // entry is filled again by the next findNext, so the name is copied into a string of its
        // own here.
        listing.names.push_back(entry.name);
        listing.attributes.push_back(entry.attributes);
    } while (platform.findNext(token, entry));
    platform.findClose(token);
    return listing;
}

// A path of exactly length characters below base, of folders of 100 characters and a last name
// that ends in leaf; the folders on the way are made, the last name is not. A name holds at most
// 255 characters, so a long path needs many.
std::string deepPath(PlatformWorld& world, const std::string& base, size_t length, const std::string& leaf) {
    std::string path = base;
    // The characters still free for the last name, after one separator. The subtraction is
    // unsigned, so length must exceed the base by at least the separator and the leaf, or the
    // result wraps to a huge number.
    auto left = [&] { return length - path.size() - 1; };
    // Each round uses 101 characters, a separator and 100 of "d". The bound leaves at least one
    // character in front of the leaf afterwards and keeps the last name at no more than
    // leaf.size() + 101. For a base of 40, a length of 400 and ".txt", left() goes 359, 258, 157,
    // 56 and the loop stops at 56, after three folders.
    while (left() > leaf.size() + 101) {
        path += "\\" + std::string(100, 'd');
        world.makeFolder(path);
    }
    // Fills the rest exactly: with 56 characters left and ".txt", 52 of "n" and the leaf follow a
    // path of 343 and a separator, 400 in all. Calls with one base but another leaf or length give
    // other last names, so several such paths can lie side by side.
    return path + "\\" + std::string(left() - leaf.size(), 'n') + leaf;
}

// The fixture of every contract test. A test lays out files through the world, asks the platform
// under test about them, and compares the answers with what it laid or with what the world reads
// back. Nothing here may depend on which world is running; a difference between platforms has to
// be allowed for in the test itself, as the renaming by letter case does.
class PlatformContract : public ::testing::TestWithParam<WorldMaker> {
protected:
    void SetUp() override {
        // Googletest builds a new fixture object for every test, so each test starts in a world of
        // its own and may reuse names such as "f.txt" or "sub". A fatal failure in SetUp keeps the
        // test's body from running, so no test goes on with an empty root.
        world = GetParam().make();
        ASSERT_FALSE(world->root().empty()) << "the world has no fresh folder";
    }

    Platform& platform() { return world->platform(); }
    // Gives a full path below the world's root. relative is joined as it stands, so a trailing
    // separator, dots or letter case in it reach the platform unchanged, which several tests rely
    // on.
    std::string at(const std::string& relative) const { return world->root() + "\\" + relative; }
    // Tests with relative paths must call this first. A failed ASSERT_EQ returns from this helper
    // alone: the calling test is marked as failed but goes on.
    void enterRoot() { ASSERT_EQ(platform().setCurrentDirectory(world->root().c_str()), 1); }

    // A file that cannot be read gives the text "(no file)" rather than an empty one, so a
    // comparison with "" passes only for a file that is there and empty.
    std::string fileBytes(const std::string& path) {
        std::string bytes;
        return world->readFile(path, bytes) ? bytes : "(no file)";
    }

    int folderIdentity(const std::string& path, FolderIdentity& identity) {
        return platform().folderIdentity(path.c_str(), identity);
    }

    // Owned by the fixture and destroyed with it after each test. References from platform() must
    // not outlive the test.
    std::unique_ptr<PlatformWorld> world;
};

// Directory search.

TEST_P(PlatformContract, SearchGivesDotsFirstThenEveryEntryOnceWithItsFolderBit) {
    // Pairs of a name and whether it is a folder. The names mix letter case, an extension and
    // none, and two-byte characters whose second byte is also an ASCII character, so code that
    // goes byte by byte would split or alter them.
    const std::vector<std::pair<std::string, bool>> laid = {
        {"b.txt", false},
        {"A.TXT", false},
        {"sub", true},
        {"\x95\x5C", true},                // a two-byte character whose second byte is "\"
        {"\x95\x5C.txt", false},
        {"\x83\x61\xB1 x", false},        // a second byte "a", a one-byte katakana, a blank
    };
    for (const auto& [name, folder] : laid) {
        if (folder) {
            world->makeFolder(at(name));
        } else {
            world->makeFile(at(name), name);
        }
    }

    Listing listing = search(platform(), at("*.*"));
    ASSERT_TRUE(listing.started);
    // An assertion that stops the test, as the next lines index the first two names.
    ASSERT_GE(listing.names.size(), 2u);
    EXPECT_EQ(listing.names[0], ".");
    EXPECT_EQ(listing.names[1], "..");
    EXPECT_TRUE(listing.attributes[0] & attributeDirectory);
    EXPECT_TRUE(listing.attributes[1] & attributeDirectory);
    // The order after the two dot entries is no part of the contract, so both sides are sorted
    // before they are compared. They are vectors and not sets, so an entry listed twice still
    // makes them differ.
    std::vector<std::pair<std::string, bool>> found;
    for (size_t i = 2; i < listing.names.size(); ++i)
        found.emplace_back(listing.names[i], (listing.attributes[i] & attributeDirectory) != 0);
    std::vector<std::pair<std::string, bool>> expected = laid;
    std::sort(found.begin(), found.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(found, expected);
}

// The joined path holds the bytes 95 5C 5C. Only the last is a separator; a platform that took the
// first 5C for one as well would look for a folder named by the lone byte 95.
TEST_P(PlatformContract, SearchWorksInAFolderWhoseNameEndsInTheByte5C) {
    world->makeFolder(at("\x95\x5C"));
    world->makeFile(at("\x95\x5C\\in"), "");
    EXPECT_EQ(search(platform(), at("\x95\x5C\\*.*")).names, (std::vector<std::string>{".", "..", "in"}));
}

TEST_P(PlatformContract, SearchCannotStartOnAMissingFolderOrAFile) {
    world->makeFile(at("f.txt"), "x");
    // The lead byte 0x81 with a blank is no character of code page 932; converted leniently it
    // would become the middle dot U+30FB (bytes 0x81 0x45), and the search would list this folder.
    world->makeFolder(at("\x81\x45x"));
    world->makeFile(at("\x81\x45x\\in.txt"), "");
    const struct {
        const char* row;
        std::string searchText;
    } rows[] = {
        {"missing folder", at("nothing\\*.*")},
        {"below a missing folder", at("nothing\\deeper\\*.*")},
        {"a file", at("f.txt\\*.*")},
        {"a folder text that is no text of the code page", at("\x81 x\\*.*")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.row);
        EXPECT_FALSE(search(platform(), row.searchText).started);
    }
}

TEST_P(PlatformContract, DriveRootListsNoDots) {
    // The second search text, "\*.*", names no drive and means the root of the current one, so the
    // current directory has to be on the world's drive first.
    enterRoot();
    const std::string& root = world->root();
    // The first component after the drive. For "C:\abc\def" the next separator is at 6, so 3
    // characters from position 3 give "abc". For "C:\abc" find returns npos, and npos - 3 is still
    // a count large enough to run to the end of the text.
    std::string topFolder = root.substr(3, root.find('\\', 3) - 3);
    for (const std::string& searchText : {root.substr(0, 2) + "\\*.*", std::string("\\*.*")}) {
        SCOPED_TRACE(searchText);
        Listing listing = search(platform(), searchText);
        ASSERT_TRUE(listing.started);
        for (const std::string& name : listing.names) {
            EXPECT_NE(name, ".");
            EXPECT_NE(name, "..");
        }
        // The listing must hold something known, or the loop above would also pass on an empty
        // one. The rest of a real drive is not the test's, so only the folder that leads to the
        // world is looked for, without regard to case.
        EXPECT_TRUE(std::any_of(listing.names.begin(), listing.names.end(), [&](const std::string& name) {
            return platform().compareNoCase(name.c_str(), topFolder.c_str()) == 0;
        })) << "no " << topFolder;
    }
}

TEST_P(PlatformContract, FolderLinkListsAsAFolderWithTheReparseBitAndLeadsToItsTarget) {
    world->makeFolder(at("target"));
    world->makeFile(at("target\\f"), "");
    ASSERT_TRUE(world->makeFolderLink(at("link"), at("target")));

    Listing listing = search(platform(), at("*.*"));
    auto link = std::find(listing.names.begin(), listing.names.end(), "link");
    ASSERT_NE(link, listing.names.end());
    // The iterator's distance from the start is the entry's index, which holds for attributes too
    // because the two lists run in step.
    uint32_t attributes = listing.attributes[size_t(link - listing.names.begin())];
    EXPECT_TRUE(attributes & attributeDirectory);
    EXPECT_TRUE(attributes & attributeReparsePoint);
    EXPECT_EQ(search(platform(), at("link\\*.*")).names, (std::vector<std::string>{".", "..", "f"}));

    // folderIdentity follows a link and answers for the folder it leads to, so both paths give one
    // identity. folderState behaves differently and answers for the link itself, as a test further
    // down checks.
    FolderIdentity throughLink, ofTarget;
    ASSERT_EQ(folderIdentity(at("link"), throughLink), 1);
    ASSERT_EQ(folderIdentity(at("target"), ofTarget), 1);
    EXPECT_TRUE(throughLink == ofTarget);
}

TEST_P(PlatformContract, FolderIdentityIsOneForEverySpellingOfAFolder) {
    world->makeFolder(at("sub"));
    world->makeFolder(at("other"));
    world->makeFile(at("f.txt"), "x");
    enterRoot();
    FolderIdentity sub, other;
    ASSERT_EQ(folderIdentity(at("sub"), sub), 1);
    ASSERT_EQ(folderIdentity(at("other"), other), 1);
    // Two different folders must differ, or the equalities below would prove nothing: a platform
    // that gave one fixed identity to all folders would pass them.
    EXPECT_FALSE(sub == other);

    // The full paths vary letter case, a trailing separator, "." and ".."; the two relative ones
    // work only because enterRoot made the root the current directory.
    for (const std::string& spelling : {at("SUB\\"), at("sub\\."), at("other\\..\\sub"), std::string("sub"),
                                        std::string(".\\Sub")}) {
        SCOPED_TRACE(shown(spelling));
        FolderIdentity identity;
        ASSERT_EQ(folderIdentity(spelling, identity), 1);
        EXPECT_TRUE(identity == sub);
    }
    // A missing path and a file lead to no folder.
    FolderIdentity none;
    EXPECT_EQ(folderIdentity(at("nothing"), none), 0);
    EXPECT_EQ(folderIdentity(at("f.txt"), none), 0);
}

// What the listing cache builds on: folder times that change with every change of a child.

TEST_P(PlatformContract, FolderTimeChangesWithEveryCreateDeleteAndRenameOfAChild) {
    world->makeFolder(at("watched"));
    world->makeFile(at("watched\\a"), "");
    world->makeFolder(at("watched\\gone"));
    world->makeFolder(at("outside"));
    world->makeFile(at("outside\\in"), "");
    const std::string watched = at("watched");
    // before is the state the next change is compared with. Every step moves it on, so each change
    // has to show against the one right before it and not merely against the start.
    FolderState before;
    ASSERT_EQ(platform().folderState(watched.c_str(), before), 1);
    EXPECT_EQ(before.attributes & (attributeDirectory | attributeReparsePoint), attributeDirectory);
    // Each change must show in the folder's time; the listing tells whether it really changed.
    auto change = [&](const char* what, auto act) {
        // Takes the listing before the act, as proof that the act did something. Without it a step
        // that changed nothing and a time that failed to move could not be told apart.
        Listing was = search(platform(), watched + "\\*.*");
        // Moves the clock on before the act. Otherwise two changes could fall on the same clock
        // value, and the time would seem unchanged though the platform had done its part.
        world->passTime();
        SCOPED_TRACE(what);
        ASSERT_TRUE(act());
        FolderState after;
        ASSERT_EQ(platform().folderState(watched.c_str(), after), 1);
        bool listingChanged = search(platform(), watched + "\\*.*").names != was.names;
        EXPECT_TRUE(listingChanged);
        // Both times have to move, and the attributes must stay: a change to a child is no change
        // to the kind of the folder.
        EXPECT_NE(after.lastWriteTime, before.lastWriteTime);
        EXPECT_NE(after.changeTime, 0u);
        EXPECT_NE(after.changeTime, before.changeTime);
        EXPECT_EQ(after.attributes, before.attributes);
        // From here on the next change is measured against this state.
        before = after;
    };
    // The steps build on each other, so their order matters: "b" and "c", made in the first two,
    // are deleted and moved out later, and "in" waits in the other folder to be moved in. The
    // lambdas return true because change asserts the act's result.
    change("a file created", [&] {
        world->makeFile(at("watched\\b"), "");
        return true;
    });
    change("a folder created", [&] {
        world->makeFolder(at("watched\\c"));
        return true;
    });
    change("a file renamed", [&] { return world->renameEntry(at("watched\\a"), at("watched\\a2")); });
    {
        // A change of letter case alone: Wine leaves the name as it was and so the time; where
        // the name does change, the time must too.
        world->passTime();
        ASSERT_TRUE(world->renameEntry(at("watched\\a2"), at("watched\\A2")));
        FolderState after;
        ASSERT_EQ(platform().folderState(watched.c_str(), after), 1);
        std::vector<std::string> names = search(platform(), watched + "\\*.*").names;
        bool renamed = std::find(names.begin(), names.end(), "A2") != names.end();
        // Compares two yes-or-no answers: the name now reads "A2", and the time has moved. Either
        // both hold or neither does, so a platform that keeps the old spelling passes as long as
        // it leaves the time alone.
        EXPECT_EQ(renamed, after.lastWriteTime != before.lastWriteTime);
        before = after;
    }
    // Removes the file that the first step created.
    change("a file deleted", [&] { return world->removeEntry(at("watched\\b")); });
    change("a folder removed", [&] { return world->removeEntry(at("watched\\gone")); });
    change("a file moved in", [&] { return world->renameEntry(at("outside\\in"), at("watched\\in")); });
    change("a folder moved out", [&] { return world->renameEntry(at("watched\\c"), at("outside\\c")); });
}

// A folder moved elsewhere keeps its own last-write time: only the folders it left and entered
// change. So that time alone cannot tell that another folder has taken its place; the moved
// folder's change time does.
TEST_P(PlatformContract, AMovedFolderKeepsItsTimeOnTheClockOfTheSystemTime) {
    world->makeFolder(at("one"));
    world->makeFolder(at("two"));
    world->makeFolder(at("one\\moved"));
    world->makeFile(at("one\\moved\\f"), "");
    FolderState before, after;
    ASSERT_EQ(platform().folderState(at("one\\moved").c_str(), before), 1);
    world->passTime();
    ASSERT_TRUE(world->renameEntry(at("one\\moved"), at("two\\moved")));
    ASSERT_EQ(platform().folderState(at("two\\moved").c_str(), after), 1);
    // The two halves of the rule: the last-write time is exactly what it was, and the change time
    // is strictly later. passTime before the move makes the second comparison possible.
    EXPECT_EQ(after.lastWriteTime, before.lastWriteTime);
    EXPECT_GT(after.changeTime, before.changeTime);
    // Folder times and the system time come from one clock: the listing cache's racy window
    // compares them.
    uint64_t now = platform().systemTime();
    // The order is checked before the difference because the values are unsigned. Were the
    // folder's time later than now, the subtraction would wrap to a huge number, and the next
    // check would fail too. A minute is the room left for the time between making the folder and
    // asking the clock.
    EXPECT_LE(before.lastWriteTime, now);
    EXPECT_LT(now - before.lastWriteTime, 60 * timeStepsPerSecond);
    EXPECT_LE(after.changeTime, now);
    EXPECT_LT(now - after.changeTime, 60 * timeStepsPerSecond);
}

// Backup and restore tools, time-keeping copies and unpackers set a folder's last-write time,
// back to the very value it had too; its change time moves on all the same.
TEST_P(PlatformContract, AFolderTimeSetBackLeavesTheChangeTimeMovingOn) {
    world->makeFolder(at("kept"));
    const std::string kept = at("kept");
    // Kept through both rows as the value to return to, while before is read anew in every row.
    FolderState first;
    ASSERT_EQ(platform().folderState(kept.c_str(), first), 1);
    ASSERT_NE(first.changeTime, 0u);
    struct Row {
        const char* what;
        uint64_t lastWriteTime;
    };
    // The first row sets the time 86400 seconds back, the second sets it to the value read at the
    // start. After the second the last-write time equals first.lastWriteTime again, so only the
    // change time shows that anything happened.
    for (const Row& row : {Row{"a day back", first.lastWriteTime - 86400 * timeStepsPerSecond},
                           Row{"back to the time it had", first.lastWriteTime}}) {
        SCOPED_TRACE(row.what);
        FolderState before;
        ASSERT_EQ(platform().folderState(kept.c_str(), before), 1);
        // The change time must come out strictly greater, so the clock has to move before each
        // setting.
        world->passTime();
        ASSERT_TRUE(world->setFolderTime(kept, row.lastWriteTime));
        FolderState after;
        ASSERT_EQ(platform().folderState(kept.c_str(), after), 1);
        EXPECT_EQ(after.lastWriteTime, row.lastWriteTime);
        EXPECT_GT(after.changeTime, before.changeTime);
        EXPECT_EQ(after.attributes, before.attributes);
    }
}

TEST_P(PlatformContract, FolderStateOfALinkIsItsOwnWithTheReparseBit) {
    world->makeFolder(at("target"));
    ASSERT_TRUE(world->makeFolderLink(at("link"), at("target")));
    FolderState link;
    ASSERT_EQ(platform().folderState(at("link").c_str(), link), 1);
    // Both bits are set on the link's own state, although its target is a plain folder: a caller
    // can see that it is a link before going into it.
    EXPECT_TRUE(link.attributes & attributeDirectory);
    EXPECT_TRUE(link.attributes & attributeReparsePoint);
    FolderState missing;
    EXPECT_EQ(platform().folderState(at("nothing").c_str(), missing), 0);
    // The first three characters are the drive's root with its separator, as in "C:\". It has no
    // parent folder that could list it, but must still give a state.
    std::string root = world->root().substr(0, 3);
    FolderState drive;
    EXPECT_EQ(platform().folderState(root.c_str(), drive), 1) << root;
}

// Under Wine a Unix folder answers "NTFS" on a fixed drive, whatever the Unix file system, and
// its folder times change as the test above shows: such folders are trusted.
TEST_P(PlatformContract, TheTemporaryFoldersVolumeProvesFolderTimes) {
    // The facts are asked for with the path of an ordinary folder, not with the drive's root, and
    // must describe the volume that folder lies on.
    VolumeFacts facts;
    ASSERT_EQ(platform().volumeFacts(world->root().c_str(), facts), 1);
    RecordProperty("fileSystem", facts.fileSystem);
    EXPECT_STREQ(facts.fileSystem, "NTFS");
    EXPECT_FALSE(facts.remote);
    EXPECT_TRUE(volumeProvesFolderTimes(facts));
    // A second folder of the same volume has to give the same serial, or folders of one volume
    // would seem to lie on different ones.
    VolumeFacts again;
    world->makeFolder(at("sub"));
    ASSERT_EQ(platform().volumeFacts(at("sub").c_str(), again), 1);
    EXPECT_EQ(again.serial, facts.serial);
}

TEST_P(PlatformContract, SearchIsCompleteOnceItHasNoEntryLeft) {
    world->makeFile(at("f"), "");
    FoundEntry entry;
    SearchToken token = platform().findFirst(at("*.*").c_str(), entry);
    ASSERT_NE(token, nullptr);
    // Starts at 1 because findFirst has already delivered an entry. With ".", ".." and "f" the
    // loop adds two more, which makes 3.
    int entries = 1;
    while (platform().findNext(token, entry)) ++entries;
    EXPECT_EQ(entries, 3);
    // Asked after findNext has answered 0 and before findClose, while the token can still be used.
    EXPECT_EQ(platform().searchComplete(token), 1);
    platform().findClose(token);
}

// Names that the ANSI code page cannot hold.

// Whether a listed name holds a wildcard or a "\" of its own, not as the second byte of a
// two-byte character: such a name, given back, would match other names or add a component.
bool holdsWildcardOrSeparator(Platform& platform, const std::string& name) {
    // Walks by characters, not bytes: a lead byte with another byte after it takes both. In 95 5C
    // the 5C is stepped over and the name passes, while a 5C after an ordinary letter is found. A
    // lead byte at the very end has no partner and is looked at as a single byte.
    for (size_t i = 0; i < name.size(); ++i) {
        unsigned char byte = static_cast<unsigned char>(name[i]);
        if (platform.isLeadByte(byte) && i + 1 < name.size()) {
            ++i;
        } else if (byte == '?' || byte == '*' || byte == '\\') {
            return true;
        }
    }
    return false;
}

// Each folder's entries are listed by their names when the code page holds them, by their short
// names when those are their own, and left out otherwise. The test walks as the scanner does,
// into folders by the names they were listed by, and checks every listed path against the real
// entry it leads to.
TEST_P(PlatformContract, ForeignNamesAreListedOnlyByPathsThatLeadBackToTheirEntry) {
    const std::string folder = world->foreignNamesFolder();
    ASSERT_FALSE(folder.empty()) << "the fixture of foreign names is missing";
    const std::vector<RealEntry> real = world->realEntriesBelow(folder);
    // Three ways back from what a platform lists to the real entry: by identity, by real path and
    // by short name. The maps hold pointers into real, which is const and outlives them.
    std::map<EntryIdentity, const RealEntry*> byIdentity;
    std::map<std::string, const RealEntry*> byPath, byShortName;
    for (const RealEntry& entry : real) {
        byIdentity[entry.identity] = &entry;
        byPath[entry.path] = &entry;
        // A short name is unique only within its folder, so the parent is part of the key, as in
        // "crowd|" followed by the name in capitals. Entries without a short name are left out.
        if (!entry.shortName.empty()) byShortName[parentOf(entry.path) + "|" + upperAscii(entry.shortName)] = &entry;
    }
    for (const ForeignName& entry : foreignNames) ASSERT_TRUE(byPath.count(entry.realPath)) << entry.realPath;
    // The fixture must hold exactly the named entries and the crowd; a stray file would shift the
    // counts below. The next check makes sure that no two entries share an identity, since
    // otherwise one would hide the other in byIdentity.
    ASSERT_EQ(real.size(), std::size(foreignNames) + size_t(crowdSize));
    ASSERT_EQ(byIdentity.size(), real.size());

    const std::set<std::string> expected = entriesToList(real);
    const size_t leftOut = real.size() - expected.size();
    // The fixture holds collisions, or it proves nothing about them.
    EXPECT_GT(leftOut, 0u);

    // A folder still to be visited, under two names: ansiPath, made of names as they were listed,
    // is what the platform is given; realPath is its place below the fixture's folder and is empty
    // for that folder itself.
    struct Folder {
        std::string ansiPath;
        std::string realPath;
    };
    std::vector<Folder> folders = {{folder, ""}};
    std::set<std::string> listed;
    int crowdSeen = 0;
    // The counter may already stand above 0, so the check at the end uses the difference from
    // here.
    const uint32_t leftOutBefore = platform().namesLeftOut();
    while (!folders.empty()) {
        // A copy, since pop_back destroys the element. Within the loop this name hides the
        // fixture's at().
        Folder at = folders.back();
        folders.pop_back();
        Listing listing = search(platform(), at.ansiPath + "\\*.*");
        ASSERT_TRUE(listing.started) << shown(at.ansiPath);
        for (size_t i = 0; i < listing.names.size(); ++i) {
            const std::string& name = listing.names[i];
            if (name == "." || name == "..") continue;
            const std::string path = at.ansiPath + "\\" + name;
            SCOPED_TRACE(shown(path));
            EXPECT_FALSE(holdsWildcardOrSeparator(platform(), name));
            const RealEntry* entry = nullptr;
            // Under Wine a short name is found by hashing every name of its folder, so of the
            // crowd only every 50th path is opened; the others are told by their short names.
            if (at.realPath == "crowd" && crowdSeen++ % 50 != 0) {
                // The entry is looked up by its listed name within its folder. A name that is no
                // short name of the crowd ends the test here, because found could not be read.
                auto found = byShortName.find("crowd|" + upperAscii(name));
                ASSERT_NE(found, byShortName.end());
                entry = found->second;
            } else {
                EntryIdentity identity;
                // The path made of listed names is opened and the identity of what it reaches is
                // looked up among the real entries. This shows a name that leads to the wrong
                // entry, which a comparison of names alone could miss.
                ASSERT_TRUE(world->entryReachedBy(path, identity));
                EXPECT_EQ(world->entriesFoundBy(path), 1);
                auto found = byIdentity.find(identity);
                ASSERT_NE(found, byIdentity.end());
                entry = found->second;
                // A search for the one path, by the name it was listed by or by its short name,
                // finds that entry alone, spelt as its folder's listing spells it.
                EXPECT_EQ(search(platform(), path).names, std::vector<std::string>{name});
                if (!entry->shortName.empty()) {
                    EXPECT_EQ(search(platform(), at.ansiPath + "\\" + entry->shortName).names,
                              std::vector<std::string>{name});
                }
            }
            // The entry must lie in the folder that was searched, and insert must find it new: a
            // second listing of the same real entry, even under another spelling, fails.
            EXPECT_EQ(parentOf(entry->path), at.realPath) << entry->path;
            EXPECT_TRUE(listed.insert(entry->path).second) << entry->path << " listed twice";
            EXPECT_EQ((listing.attributes[i] & attributeDirectory) != 0, entry->folder);
            // A name that the code page can hold must be listed exactly as it is. For the others
            // ansiNameOf gives null, and the listed name must be the short name, compared without
            // regard to ASCII case.
            if (const char* ansiName = ansiNameOf(entry->path)) {
                EXPECT_EQ(name, ansiName);
            } else {
                EXPECT_EQ(upperAscii(name), upperAscii(entry->shortName));
            }
            // Goes on by the listed path and not by the real one, so the next round also proves
            // that a folder can be entered by the name it was listed under.
            if (entry->folder) folders.push_back({path, entry->path});
        }
    }
    EXPECT_EQ(listed.size(), expected.size());
    std::vector<std::string> missing, extra;
    // set_difference needs sorted input, which iterating a std::set gives. The two calls separate
    // entries that were not listed from those that should not have been.
    std::set_difference(expected.begin(), expected.end(), listed.begin(), listed.end(), std::back_inserter(missing));
    std::set_difference(listed.begin(), listed.end(), expected.begin(), expected.end(), std::back_inserter(extra));
    // Cut after the differences are complete, so the checks below still fail on any difference,
    // but a large one prints no more than five names on each side.
    if (missing.size() > 5) missing.resize(5);
    if (extra.size() > 5) extra.resize(5);
    EXPECT_EQ(missing, std::vector<std::string>());
    EXPECT_EQ(extra, std::vector<std::string>());

    // One line for every entry left out, naming its folder.
    std::map<std::string, int> leftOutIn, linesFor;
    for (const RealEntry& entry : real) {
        if (!expected.count(entry.path)) ++leftOutIn[parentOf(entry.path)];
    }
    // A line reads as the opening, the rest of the folder's path, and the closing. For the folder
    // "crowd" the part between is "\crowd", and dropping the separator gives "crowd"; for the
    // fixture's own folder nothing is between, which gives the key "". Lines without both parts
    // are passed over.
    const std::string opening = "an entry of " + folder, closing = " was left out";
    for (const std::string& line : world->debugLines()) {
        size_t start = line.find(opening), end = line.find(closing);
        if (start == std::string::npos || end == std::string::npos) continue;
        std::string named = line.substr(start + opening.size(), end - start - opening.size());
        ++linesFor[named.empty() ? "" : named.substr(1)];
    }
    // Folders with nothing left out are in neither map, so the maps compare directly. This must
    // come before leftOutIn[""] below, as that operator would add a missing key.
    EXPECT_EQ(linesFor, leftOutIn);
    EXPECT_EQ(platform().namesLeftOut() - leftOutBefore, leftOut);
    EXPECT_EQ(leftOutIn[""], 1) << "the emoji's file, whose short name is another file's name";
}

// A whole folder read into a buffer, as helper threads read folders ahead of the walk.
struct WholeRead {
    // Stays notStarted until listFolder answers. names and attributes run in step as in Listing;
    // the notes are kept apart so that they do not shift the indexes.
    FolderRead result = FolderRead::notStarted;
    std::vector<std::string> names;
    std::vector<uint32_t> attributes;
    std::vector<std::string> notes;
};

// Reads a folder with one listFolder call and unpacks the records into strings, so that tests can
// compare them with search(). The default capacity is 16 << 20, or 16777216 bytes. With stop left
// null the read is given no flag to watch.
WholeRead readWhole(Platform& platform, const std::string& searchText, uint32_t capacity = 16 << 20,
                    const std::atomic<bool>* stop = nullptr) {
    WholeRead read;
    std::vector<char> buffer(capacity);
    FolderEntries into;
    into.bytes = buffer.data();
    into.capacity = capacity;
    into.stop = stop;
    read.result = platform.listFolder(searchText.c_str(), into);
    // Records differ in length, so each one tells where the next begins, and used marks the end.
    // The loop does not look at the result: after a read that was refused or stopped, it unpacks
    // whatever used covers.
    for (uint32_t at = 0; at < into.used;) {
        ListedRecord record = listedRecordAt(into.bytes, at);
        at = record.next;
        // A note stands among the entries as a record of its own kind and carries a line for the
        // trace instead of a name.
        if (record.kind == listedNote) {
            read.notes.push_back(record.text);
        } else {
            read.names.push_back(record.text);
            read.attributes.push_back(record.attributes);
        }
    }
    return read;
}

TEST_P(PlatformContract, AWholeFolderReadGivesTheSearchsEntriesAndKeepsItsLinesForLater) {
    const std::string root = world->foreignNamesFolder();
    ASSERT_FALSE(root.empty()) << "the fixture of foreign names is missing";
    // folders is the stack of those still to visit; all records the visited ones in order.
    // searched and linesOf get one element for each folder in all, so one index serves all three.
    std::vector<std::string> folders = {root}, all;
    std::vector<Listing> searched;
    std::vector<std::vector<std::string>> linesOf;
    while (!folders.empty()) {
        std::string folder = folders.back();
        folders.pop_back();
        // The lines already written before this search. Those after that position were caused by
        // it and belong to this folder alone.
        size_t before = world->debugLines().size();
        Listing listing = search(platform(), folder + "\\*.*");
        std::vector<std::string> lines = world->debugLines();
        linesOf.emplace_back(lines.begin() + long(before), lines.end());
        all.push_back(folder);
        for (size_t i = 0; i < listing.names.size(); ++i) {
            const std::string& name = listing.names[i];
            if (name != "." && name != ".." && (listing.attributes[i] & attributeDirectory))
                folders.push_back(folder + "\\" + name);
        }
        searched.push_back(listing);
    }
    const size_t linesBefore = world->debugLines().size();
    const uint32_t leftOutBefore = platform().namesLeftOut();
    // Run by several threads at once. It only reads all and writes to the vector it was given, so
    // the threads share no result and need no lock; platform() itself is what they put to the
    // test.
    auto readAll = [&](std::vector<WholeRead>& reads) {
        for (const std::string& folder : all) reads.push_back(readWhole(platform(), folder + "\\*.*"));
    };
    // Four threads at once, each reading every folder: each read is the search's, whole.
    std::vector<WholeRead> reads[4];
    std::vector<std::thread> threads;
    // std::ref is needed because std::thread copies its arguments, and the results would otherwise
    // not land in reads.
    for (auto& mine : reads) threads.emplace_back(readAll, std::ref(mine));
    // All threads are joined before anything is compared, so the checks below run on one thread
    // over finished results.
    for (std::thread& thread : threads) thread.join();
    for (const auto& mine : reads) {
        for (size_t i = 0; i < all.size(); ++i) {
            SCOPED_TRACE(shown(all[i]));
            EXPECT_EQ(mine[i].result, FolderRead::complete);
            EXPECT_EQ(mine[i].names, searched[i].names);
            EXPECT_EQ(mine[i].attributes, searched[i].attributes);
            // The notes must be word for word the lines that the search had written for the same
            // folder, in the same order.
            EXPECT_EQ(mine[i].notes, linesOf[i]);
        }
    }
    // The lines are told only when the walk says so, and then counted.
    EXPECT_EQ(world->debugLines().size(), linesBefore);
    EXPECT_EQ(platform().namesLeftOut(), leftOutBefore);
    // Finds the first folder that had something to tell. The assertion after it keeps the index
    // within linesOf.
    size_t withNotes = 0;
    while (withNotes < all.size() && linesOf[withNotes].empty()) ++withNotes;
    ASSERT_LT(withNotes, all.size()) << "the fixture leaves nothing out";
    // Telling one note writes exactly that line and raises the counter by one, as the search does
    // when it leaves a name out itself.
    platform().tellListingNote(linesOf[withNotes][0].c_str());
    EXPECT_EQ(world->debugLines().back(), linesOf[withNotes][0]);
    EXPECT_EQ(platform().namesLeftOut(), leftOutBefore + 1);
}

TEST_P(PlatformContract, AWholeFolderReadThatCannotBeWholeSaysWhy) {
    world->makeFolder(at("many"));
    for (int i = 0; i < 40; ++i) world->makeFile(at("many\\file" + std::to_string(i) + ".txt"), "");
    // The 40 files and the two dot entries. It shows that the folder can be read whole, so the
    // refusals below come from the capacity and the flag.
    EXPECT_EQ(readWhole(platform(), at("many\\*.*")).names.size(), 42u);
    // By the record size used in the next test, 7 bytes, the name and a zero, "file0.txt" takes 17
    // bytes. The 40 files need far more than 200, so the read has to give up.
    WholeRead small = readWhole(platform(), at("many\\*.*"), 200);
    EXPECT_EQ(small.result, FolderRead::tooLarge);
    // Set before the call, so the read meets it at once. The capacity of 1 << 20 bytes is ample,
    // which leaves the flag as the only reason to end early.
    std::atomic<bool> stop{true};
    EXPECT_EQ(readWhole(platform(), at("many\\*.*"), 1 << 20, &stop).result, FolderRead::stopped);
    EXPECT_EQ(readWhole(platform(), at("missing\\*.*")).result, FolderRead::notStarted);
    world->makeFile(at("file.txt"), "");
    // A file is no folder under any wildcard, even where "*.txt" would match the file's own name.
    for (const char* wildcard : {"\\*.*", "\\*", "\\*.txt"}) {
        SCOPED_TRACE(wildcard);
        EXPECT_EQ(readWhole(platform(), at(std::string("file.txt") + wildcard)).result, FolderRead::notStarted);
    }
}

// A buffer that ends anywhere in the last record, or just after it: the listing is whole or
// refused, and nothing is written past the buffer's end.
TEST_P(PlatformContract, AWholeFolderReadNeverWritesPastItsBuffer) {
    world->makeFolder(at("few"));
    for (const char* name : {"a.txt", "bb", "a rather longer name.dll"}) world->makeFile(at("few\\") + name, "");
    std::vector<char> whole(4096);
    FolderEntries measured;
    measured.bytes = whole.data();
    measured.capacity = uint32_t(whole.size());
    // A first read with ample room measures how many bytes the listing takes and keeps them for
    // the comparison below.
    ASSERT_EQ(platform().listFolder(at("few\\*.*").c_str(), measured), FolderRead::complete);
    const uint32_t needed = measured.used;
    // The size of the longest record: 7 bytes in front of the name, 24 characters and the closing
    // zero, 32 in all. Being the longest, it covers the last record whichever entry comes last.
    const uint32_t lastRecord = 7 + uint32_t(std::strlen("a rather longer name.dll")) + 1;
    // Runs from 33 bytes too few to one byte more than needed, 35 capacities in all. At needed
    // itself the listing must just fit; at needed - 1 it must be refused.
    for (uint32_t capacity = needed - lastRecord - 1; capacity <= needed + 1; ++capacity) {
        SCOPED_TRACE(capacity);
        // 64 extra bytes of a known value follow the part that listFolder is told about. If any of
        // them changes, something was written past the capacity.
        std::vector<char> buffer(capacity + 64, '\x5A');
        FolderEntries into;
        into.bytes = buffer.data();
        into.capacity = capacity;
        const FolderRead result = platform().listFolder(at("few\\*.*").c_str(), into);
        EXPECT_EQ(result, capacity >= needed ? FolderRead::complete : FolderRead::tooLarge);
        EXPECT_LE(into.used, capacity);
        EXPECT_EQ(std::string(buffer.begin() + capacity, buffer.end()), std::string(64, '\x5A'));
        if (result == FolderRead::complete) {
            // A buffer that just fits must hold the very same bytes as the roomy one, not merely
            // the same names.
            EXPECT_EQ(std::string(into.bytes, into.used), std::string(whole.data(), needed));
        }
    }
}

// More entries than the system hands over at once, and a search for some of them only: the very
// entries of the directory search, in its order.
TEST_P(PlatformContract, AWholeFolderReadOfAFolderOfManyEntriesIsTheSearchs) {
    world->makeFolder(at("large"));
    // Names of 60 equal letters and a number, without an extension when i divides by 3: 500 go
    // without and 1000 end in ".txt". So "*.txt" selects only a part, and neither the plain names
    // nor "sub" may slip in.
    for (int i = 0; i < 1500; ++i)
        world->makeFile(at("large\\") + std::string(60, char('a' + i % 26)) + std::to_string(i) + (i % 3 ? ".txt" : ""), "");
    world->makeFolder(at("large\\sub"));
    for (const char* wildcard : {"\\*.*", "\\*", "\\*.txt"}) {
        SCOPED_TRACE(wildcard);
        const std::string searchText = at("large") + wildcard;
        const Listing searched = search(platform(), searchText);
        const WholeRead read = readWhole(platform(), searchText);
        EXPECT_EQ(read.result, FolderRead::complete);
        EXPECT_EQ(read.names, searched.names);
        EXPECT_EQ(read.attributes, searched.attributes);
    }
}

// Paths and the current directory.

TEST_P(PlatformContract, PathExists) {
    world->makeFile(at("f.txt"), "x");
    world->makeFolder(at("sub"));
    world->makeFile(at("sub\\g.txt"), "");
    world->makeFolder(at("\x95\x5C"));
    // The relative rows in the table resolve against the root from here on.
    enterRoot();
    const struct {
        const char* row;
        std::string path;
        int exists;
    } rows[] = {
        {"file", at("f.txt"), 1},
        {"folder", at("sub"), 1},
        {"folder with a trailing \\", at("sub\\"), 1},
        {"file with a trailing \\", at("f.txt\\"), 0},
        // The file system drops trailing blanks and dots of the last component.
        {"file with a trailing blank", at("f.txt "), 1},
        {"folder with a trailing blank", at("sub "), 1},
        {"folder whose name ends in the byte 5C", at("\x95\x5C"), 1},
        {"the same with a trailing \\", at("\x95\x5C\\"), 1},
        {"empty text", "", 0},
        {"missing", at("nothing"), 0},
        {"below a missing folder", at("nothing\\f.txt"), 0},
        {"below a file", at("f.txt\\x"), 0},
        {"relative file", "f.txt", 1},
        {"relative folder", "sub", 1},
        {"relative with dots", ".\\sub\\..\\sub\\g.txt", 1},
        // "/" separates as "\" does.
        {"forward slashes", "./sub/g.txt", 1},
        {"relative missing", "nothing", 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.row);
        // Compared as a number: the contract is exactly 1 or 0, not merely some value that counts
        // as true.
        EXPECT_EQ(platform().pathExists(row.path.c_str()), row.exists);
    }
}

TEST_P(PlatformContract, SetCurrentDirectoryMovesRelativePathsOnlyWhenItSucceeds) {
    world->makeFile(at("f.txt"), "x");
    world->makeFolder(at("sub"));
    world->makeFile(at("sub\\g.txt"), "");
    enterRoot();
    // After each refusal "sub\g.txt" must still be found, which it is only if the current
    // directory is still the root.
    for (const std::string& path : {at("nothing"), at("f.txt")}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(platform().setCurrentDirectory(path.c_str()), 0);
        EXPECT_EQ(platform().pathExists("sub\\g.txt"), 1);
    }
    // Itself a relative path. Afterwards "g.txt" is found without its folder and "f.txt" no longer
    // is, so the directory has really moved.
    EXPECT_EQ(platform().setCurrentDirectory("sub"), 1);
    EXPECT_EQ(platform().pathExists("g.txt"), 1);
    EXPECT_EQ(platform().pathExists("f.txt"), 0);
}

// Text rules.

TEST_P(PlatformContract, MatchSpecOnBareNamesAndWholePaths) {
    // Some literals are written in two parts because a hex escape takes every hex digit that
    // follows: in "\xA0" "c" the "c" would otherwise become part of the escape.
    const struct {
        const char* text;
        const char* pattern;
        int matches;
    } rows[] = {
        {"abc", "*.*", 1},  // "*.*" matches names without a dot too
        {"a.b.c", "*.*", 1},
        {"abc", "*.", 0},
        {"ABC.TXT", "*.txt", 1},
        {"abc.txt", "*.TXT", 1},
        {"abc", "a?c", 1},
        {"abc", "a?", 0},
        {"ac", "a?c", 0},
        {"abc", "*", 1},
        {"\x95\x5C", "*", 1},  // any name, a two-byte one, one of dots and blanks
        {"\x95\x5C", "*.*", 1},
        {". .", "*", 1},
        {"C:\\x\\y\\a", "*", 1},
        {"a.txt", "*.doc;*.txt", 1},
        {"a.doc", "*.doc;*.txt", 1},
        {"a.htm", "*.doc;*.txt", 0},
        {"a.txt", "*.doc; *.txt", 1},  // blanks before each pattern are skipped
        {"a.txt", " *.txt", 1},
        {"a.txt", "*.txt ", 0},        // but not blanks after one
        {"a.txt", "*.doc;", 0},
        {"abc", "", 0},
        {"", "", 0},
        {"C:\\x\\y\\a.txt", "*.txt", 1},  // "*" runs across "\"
        {"C:\\x\\y\\a.txt", "c:\\X\\*", 1},
        {"C:\\x\\y\\a.txt", "C:\\*\\a.txt", 1},
        {"C:\\x\\y\\a.txt", "C:\\x\\?\\a.txt", 1},
        {"C:\\x\\yy\\a.txt", "C:\\x\\?\\a.txt", 0},
        {"C:\\x\\y\\a.txt", "C:\\x\\a.txt", 0},
        // A two-byte character is one character: "?" takes it whole, and its second byte is
        // neither a "\" nor a letter.
        {"a\x82\xA0" "c", "a?c", 1},
        {"a\x82\xA0" "c", "a??c", 0},
        {"\x95\x5C", "*\\", 0},
        {"\x95\x5C", "\x95\x5C", 1},
        {"\x83\x61", "*A", 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(shown(row.text) + " against " + shown(row.pattern));
        EXPECT_EQ(platform().matchSpec(row.text, row.pattern), row.matches);
    }
}

TEST_P(PlatformContract, CompareNoCaseIgnoresTheCaseOfLettersOnly) {
    // Only equal or not equal is expected, never a sign. The bytes 5C and 7C in two rows differ by
    // 20 hex, as a capital and its small letter do, so a comparison that folds by that bit without
    // knowing two-byte characters would take them for equal.
    const struct {
        const char* a;
        const char* b;
        bool equal;
    } rows[] = {
        {"abc", "ABC", true},
        {"C:\\Dir\\File.txt", "c:\\dir\\FILE.TXT", true},
        {"abc", "abd", false},
        {"abc", "abcd", false},
        {"", "", true},
        {"C:\\dir\\", "C:\\dir", false},
        {"C:\\dir ", "C:\\dir", false},
        {"\x95\x5C", "\x95\x5C", true},
        {"\x95\x5C", "\x95\x7C", false},
        // Second bytes are not letters: ASCII case rules do not apply to them.
        {"a\x83\x61", "A\x83\x41", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(shown(row.a) + " and " + shown(row.b));
        EXPECT_EQ(platform().compareNoCase(row.a, row.b) == 0, row.equal);
    }
}

TEST_P(PlatformContract, UpperCaseChangesLettersButNeverASecondByte) {
    // The pair 83 61 holds the byte of a small "a" as its second half and must stay, while the
    // real "a" after it becomes "A". The two-part literals keep that "a" out of the hex escape.
    const struct {
        const char* text;
        const char* upper;
    } rows[] = {
        {"abc.Txt", "ABC.TXT"},
        {"c:\\dir\\x y", "C:\\DIR\\X Y"},
        {"123 !-_~", "123 !-_~"},
        {"\x83\x61" "a", "\x83\x61" "A"},
        {"\x95\x5C" "b", "\x95\x5C" "B"},
        {"\xB1" "a", "\xB1" "A"},  // a one-byte katakana
        {"", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(shown(row.text));
        std::string text = row.text;
        // The text is changed in place, so its length stays the same; the comparison below covers
        // the whole string.
        platform().upperCase(text.data());
        EXPECT_EQ(text, row.upper);
    }
}

TEST_P(PlatformContract, IsLeadByteFollowsCodePage932) {
    // The lead bytes of code page 932 are 81 to 9F and E0 to FC. The rows take bytes at the edges
    // of both ranges and the ones just outside: 80, A0, DF and FD.
    const struct {
        unsigned char byte;
        int lead;
    } rows[] = {
        {0x81, 1}, {0x95, 1}, {0x9F, 1}, {0xE0, 1}, {0xFC, 1},
        {0x80, 0}, {0xA0, 0}, {0xB1, 0}, {0xDF, 0}, {0xFD, 0}, {0x5C, 0}, {0x41, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(int(row.byte));
        EXPECT_EQ(platform().isLeadByte(row.byte), row.lead);
    }
}

TEST_P(PlatformContract, TextsThatCompareEqualHashAlike) {
    // The hash reaches the platform's text rules through the heap, so the heap needs only its
    // platform set here.
    Heap heap;
    heap.platform = &platform();
    const std::pair<const char*, const char*> rows[] = {
        {"abc", "ABC"},
        {"C:\\Data\\File.txt", "c:\\DATA\\file.TXT"},
        {"c:\\\x95\x5C\\x", "C:\\\x95\x5C\\X"},
        {"\x83\x61" "a", "\x83\x61" "A"},
    };
    for (const auto& [a, b] : rows) {
        SCOPED_TRACE(shown(a));
        // The premise of the row. If two texts compare equal but hash differently, a set would
        // look for one in another bucket than the one that holds the other, and would keep a path
        // twice.
        ASSERT_EQ(platform().compareNoCase(a, b), 0);
        EXPECT_EQ(pathSetHash(heap, a), pathSetHash(heap, b));
    }
}

// Files.

TEST_P(PlatformContract, ReadsTheExactBytesOfAFile) {
    std::string large(70000, '\0');
    // The values repeat within blocks of 256 bytes except for i / 256, which shifts each block by
    // one: byte 0 is 0 and byte 256 is 1. A block that is read twice, skipped or swapped with its
    // neighbour therefore shows.
    for (size_t i = 0; i < large.size(); ++i) large[i] = char(i * 7 + i / 256);
    // The row with zero bytes gives its length, 9, because a string built from the bare literal
    // would end at the first zero.
    const struct {
        const char* row;
        std::string bytes;
    } rows[] = {
        {"empty", ""},
        {"one byte", "x"},
        {"zero bytes, CR LF and high bytes", std::string("a\0b\r\n\x95\x5C\xFF\0", 9)},
        {"larger than any one buffer", large},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.row);
        std::string path = at("read.bin");
        world->makeFile(path, row.bytes);
        FileToken file = platform().openForReading(path.c_str());
        ASSERT_NE(file, nullptr);
        // Starts at a value that no row has, so for the empty file too the 0 must have been
        // written by fileSize.
        uint64_t size = 12345;
        EXPECT_EQ(platform().fileSize(file, size), 1);
        EXPECT_EQ(size, row.bytes.size());
        // Others may read the file while it is open.
        EXPECT_EQ(fileBytes(path), row.bytes);
        std::string read;
        char buffer[4099];
        // A return of 0 marks the end of the file. The large one needs at least 18 reads of this
        // buffer, since 17 full ones cover 69683 of its 70000 bytes, so the position has to carry
        // over from call to call.
        for (uint32_t got; (got = platform().readBytes(file, buffer, sizeof buffer)) > 0;) read.append(buffer, got);
        EXPECT_EQ(read, row.bytes);
        platform().closeFile(file);
    }
}

TEST_P(PlatformContract, OpenForReadingFailsOnMissingFilesAndFolders) {
    world->makeFolder(at("sub"));
    for (const std::string& path : {at("nothing"), at("sub"), at("nothing\\f.txt"), std::string("")}) {
        SCOPED_TRACE(path);
        FileToken file = platform().openForReading(path.c_str());
        EXPECT_EQ(file, nullptr);
        // Reached only when the check above has failed; closing keeps the remaining rows from
        // running with a file left open.
        if (file) platform().closeFile(file);
    }
}

TEST_P(PlatformContract, TemporaryFileIsANewEmptyFileBesideItsTarget) {
    world->makeFolder(at("data"));
    world->makeFile(at("data\\path"), "old");
    enterRoot();
    const struct {
        const char* row;
        std::string target;
        std::string folder;
    } rows[] = {
        {"full path", at("data\\path"), at("data")},
        {"full path of a missing file", at("data\\new"), at("data")},
        {"relative path", "data\\path", at("data")},
        {"bare name", "list", world->root()},
        {"path with dots", ".\\data\\..\\data\\path", at("data")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.row);
        char first[textBufferSize], second[textBufferSize];
        // Both files are made for the same target while the first is still open, so the second
        // must find a name of its own.
        FileToken file = platform().createTemporaryBeside(row.target.c_str(), first);
        ASSERT_NE(file, nullptr);
        FileToken other = platform().createTemporaryBeside(row.target.c_str(), second);
        ASSERT_NE(other, nullptr);
        platform().closeFile(other);
        EXPECT_STRNE(first, second);

        std::string path = first;
        size_t slash = path.rfind('\\');
        ASSERT_NE(slash, std::string::npos) << path;
        // The folder is compared by identity and not by text, since the contract leaves open how
        // the returned path spells it. It must name a folder even for the bare name "list".
        FolderIdentity made, expected;
        ASSERT_EQ(folderIdentity(path.substr(0, slash), made), 1) << path;
        ASSERT_EQ(folderIdentity(row.folder, expected), 1);
        EXPECT_TRUE(made == expected) << path;

        // Five bytes with a zero and a line end among them, written as 2 and 3: the second call
        // must go on where the first stopped, and nothing may be translated or cut at the zero.
        const std::string bytes("x\0y\r\n", 5);
        EXPECT_EQ(platform().writeBytes(file, bytes.data(), 2), 1);
        EXPECT_EQ(platform().writeBytes(file, bytes.data() + 2, 3), 1);
        EXPECT_EQ(platform().flushFile(file), 1);
        platform().closeFile(file);
        EXPECT_EQ(fileBytes(path), bytes);
        EXPECT_EQ(fileBytes(second), "");
        // Making and filling the temporary file must leave its target as it was. The deletions
        // after it clear the folder for the next row.
        EXPECT_EQ(fileBytes(at("data\\path")), "old");
        EXPECT_EQ(platform().deleteFile(first), 1);
        EXPECT_EQ(platform().deleteFile(second), 1);
    }
}

TEST_P(PlatformContract, TemporaryFileCannotBeMadeInAMissingFolder) {
    enterRoot();
    for (const std::string& target : {at("nothing\\path"), std::string("nothing\\path")}) {
        SCOPED_TRACE(target);
        // Holds a text at first, so the empty one expected below proves that a failure clears the
        // buffer and leaves no path that a caller might go on to delete.
        char path[textBufferSize] = "unchanged";
        FileToken file = platform().createTemporaryBeside(target.c_str(), path);
        EXPECT_EQ(file, nullptr);
        EXPECT_STREQ(path, "");
        if (file) platform().closeFile(file);
    }
    // The failed calls have made neither a file nor the missing folder.
    EXPECT_EQ(search(platform(), at("*.*")).names, (std::vector<std::string>{".", ".."}));
}

TEST_P(PlatformContract, TemporaryFileNeedsAFolderThatLeavesRoomForItsName) {
    // A folder of the longest length that still leaves the 12 characters of a temporary file's
    // name within the 519 of a text, and one a character longer.
    const std::string longest = deepPath(*world, world->root(), maxTemporaryFolderLength, "");
    // A folder beside the longest one, with the same name and one more letter, so the two rows
    // differ in nothing but that character.
    const std::string tooLong = longest + "e";
    world->makeFolder(longest);
    world->makeFolder(tooLong);
    const struct {
        const char* row;
        std::string folder;
        bool made;
    } rows[] = {
        {"folder of the longest length", longest, true},
        {"folder a character longer", tooLong, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.row);
        char path[textBufferSize] = "unchanged";
        FileToken file = platform().createTemporaryBeside((row.folder + "\\path").c_str(), path);
        EXPECT_EQ(file != nullptr, row.made);
        if (file) {
            platform().closeFile(file);
            // rfind with position 0 looks at the start only, so a result of 0 means that the path
            // begins with the folder.
            EXPECT_EQ(std::string(path).rfind(row.folder + "\\", 0), 0u) << path;
            EXPECT_EQ(platform().deleteFile(path), 1);
        } else {
            EXPECT_STREQ(path, "");
        }
        EXPECT_EQ(search(platform(), row.folder + "\\*.*").names, (std::vector<std::string>{".", ".."}));
    }
}

TEST_P(PlatformContract, ReplaceFilePutsTheSourceInTheTargetsPlace) {
    // The order of the two rounds matters: the first ends by deleting "path", so the second really
    // starts without a target.
    for (bool targetExists : {true, false}) {
        SCOPED_TRACE(targetExists ? "onto an existing file" : "onto a missing name");
        // The length is given so that the zero byte and what follows it belong to the content and
        // have to survive the replacement.
        world->makeFile(at("new.tmp"), std::string("new\0list", 8));
        if (targetExists) world->makeFile(at("path"), "old list");
        EXPECT_EQ(platform().replaceFile(at("new.tmp").c_str(), at("path").c_str()), 1);
        EXPECT_EQ(fileBytes(at("path")), std::string("new\0list", 8));
        EXPECT_EQ(platform().pathExists(at("new.tmp").c_str()), 0);
        EXPECT_EQ(platform().deleteFile(at("path").c_str()), 1);
    }
}

TEST_P(PlatformContract, ReplaceFileOntoAFolderFailsAndKeepsBoth) {
    world->makeFile(at("new.tmp"), "new");
    world->makeFolder(at("path"));
    world->makeFile(at("path\\inside"), "kept");
    // The target folder holds a file, so a platform that removed the target before moving the
    // source would lose it. After the refusal both must be there unchanged.
    EXPECT_EQ(platform().replaceFile(at("new.tmp").c_str(), at("path").c_str()), 0);
    EXPECT_EQ(fileBytes(at("new.tmp")), "new");
    EXPECT_EQ(fileBytes(at("path\\inside")), "kept");
}

TEST_P(PlatformContract, DeleteFileRemovesFilesOnly) {
    world->makeFile(at("f.txt"), "x");
    world->makeFolder(at("sub"));
    EXPECT_EQ(platform().deleteFile(at("f.txt").c_str()), 1);
    EXPECT_EQ(platform().pathExists(at("f.txt").c_str()), 0);
    // A second deletion finds nothing and answers 0; success means that a file was removed by this
    // very call.
    EXPECT_EQ(platform().deleteFile(at("f.txt").c_str()), 0);
    EXPECT_EQ(platform().deleteFile(at("sub").c_str()), 0);
    EXPECT_EQ(platform().pathExists(at("sub").c_str()), 1);
}

TEST_P(PlatformContract, TemporaryFilesAreNamedAsTheRemovalOfLeftoversKnowsThem) {
    char first[textBufferSize], second[textBufferSize];
    FileToken a = platform().createTemporaryBeside(at("path").c_str(), first);
    FileToken b = platform().createTemporaryBeside(at("path").c_str(), second);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Closed before the loop, because deleteUnheldFile refuses a file that is still open.
    platform().closeFile(a);
    platform().closeFile(b);
    for (const char* made : {first, second}) {
        std::string name = made;
        // isOwnTemporaryName is given the bare name. The platform makes the names and the core
        // recognises them, so a change on one side alone would leave leftovers unrecognised; this
        // test ties the two together.
        name = name.substr(name.rfind('\\') + 1);
        EXPECT_TRUE(isOwnTemporaryName(name.c_str())) << name;
        EXPECT_EQ(platform().deleteUnheldFile(made), 1) << made;
    }
}

TEST_P(PlatformContract, DeleteUnheldFileLeavesAFileThatIsHeldOpen) {
    world->makeFile(at("held.tmp"), "x");
    world->makeFolder(at("sub"));
    // Holding for reading is tried first and for writing next; both must make the deletion fail
    // and leave the file in place. Each file can be deleted once its token is closed.
    FileToken reading = platform().openForReading(at("held.tmp").c_str());
    ASSERT_NE(reading, nullptr);
    EXPECT_EQ(platform().deleteUnheldFile(at("held.tmp").c_str()), 0);
    EXPECT_EQ(fileBytes(at("held.tmp")), "x");
    platform().closeFile(reading);
    char written[textBufferSize];
    FileToken writing = platform().createTemporaryBeside(at("path").c_str(), written);
    ASSERT_NE(writing, nullptr);
    EXPECT_EQ(platform().deleteUnheldFile(written), 0);
    platform().closeFile(writing);
    EXPECT_EQ(platform().deleteUnheldFile(written), 1);
    EXPECT_EQ(platform().pathExists(written), 0);
    EXPECT_EQ(platform().deleteUnheldFile(at("held.tmp").c_str()), 1);
    EXPECT_EQ(platform().pathExists(at("held.tmp").c_str()), 0);
    // A missing file and a folder also give 0, so 0 does not by itself mean that someone holds the
    // file.
    EXPECT_EQ(platform().deleteUnheldFile(at("held.tmp").c_str()), 0);
    EXPECT_EQ(platform().deleteUnheldFile(at("sub").c_str()), 0);
    EXPECT_EQ(platform().pathExists(at("sub").c_str()), 1);
}

TEST_P(PlatformContract, FlushFileAtKeepsTheBytesOfAFileTheProfileFunctionsWrote) {
    EXPECT_EQ(platform().writeProfileText(at("s.ini").c_str(), "GENERAL", "A", "1"), 1);
    EXPECT_EQ(platform().flushFileAt(at("s.ini").c_str()), 1);
    EXPECT_EQ(fileBytes(at("s.ini")), "[GENERAL]\r\nA=1\r\n");
    // Flushing a missing file fails and must not create it, as opening a file for writing might.
    EXPECT_EQ(platform().flushFileAt(at("missing.ini").c_str()), 0);
    EXPECT_EQ(platform().pathExists(at("missing.ini").c_str()), 0);
}

// Paths longer than a plain path of the system, which stops at 259 characters: every call that
// takes a path reaches them, up to the longest text of the core.

TEST_P(PlatformContract, EveryPathCallReachesPathsOfUpToTheLongestText) {
    const std::string volumeRoot = world->root();
    VolumeFacts rootFacts;
    ASSERT_EQ(platform().volumeFacts(volumeRoot.c_str(), rootFacts), 1);
    // 260 is the first length past the plain limit, 400 lies between, and maxTextLength is the
    // last that the core can hold. Each length gets a base folder of its own.
    for (size_t length : {size_t(260), size_t(400), size_t(maxTextLength)}) {
        SCOPED_TRACE(length);
        const std::string base = at(std::to_string(length));
        world->makeFolder(base);
        const std::string folder = deepPath(*world, base, length, "");
        world->makeFolder(folder);
        const std::string file = deepPath(*world, base, length, ".txt");
        world->makeFile(file, "bytes");
        // Checks the arithmetic of deepPath before anything is concluded from the lengths.
        ASSERT_EQ(folder.size(), length);
        ASSERT_EQ(file.size(), length);

        // A folder whose entries' paths just fit a text: its search text is longer than one.
        if (length == maxTextLength) {
            // The separator and "a" add 2, so the entry's path has exactly length characters. The
            // search text adds 4 to the folder and so ends up 2 longer than the longest text, and
            // the search must still start.
            const std::string nearlyLongest = deepPath(*world, base, length - 2, "f");
            world->makeFolder(nearlyLongest);
            world->makeFile(nearlyLongest + "\\a", "");
            EXPECT_EQ(search(platform(), nearlyLongest + "\\*.*").names, (std::vector<std::string>{".", "..", "a"}));
            EXPECT_EQ(readWhole(platform(), nearlyLongest + "\\*.*").names, (std::vector<std::string>{".", "..", "a"}));
        }

        // The search text "\*.*" makes the length.
        const std::string listed = deepPath(*world, base, length - 4, "s");
        world->makeFolder(listed);
        world->makeFile(listed + "\\in", "");
        EXPECT_EQ(search(platform(), listed + "\\*.*").names, (std::vector<std::string>{".", "..", "in"}));
        EXPECT_EQ(readWhole(platform(), listed + "\\*.*").names, (std::vector<std::string>{".", "..", "in"}));

        FolderState state;
        EXPECT_EQ(platform().folderState(folder.c_str(), state), 1);
        EXPECT_TRUE(state.attributes & attributeDirectory);
        FolderIdentity identity, baseIdentity;
        EXPECT_EQ(folderIdentity(folder, identity), 1);
        EXPECT_EQ(folderIdentity(base, baseIdentity), 1);
        // The long path must not lead to the base folder, as a path cut short on the way might.
        EXPECT_FALSE(identity == baseIdentity);
        VolumeFacts facts;
        EXPECT_EQ(platform().volumeFacts(folder.c_str(), facts), 1);
        EXPECT_EQ(facts.serial, rootFacts.serial);
        EXPECT_STREQ(facts.fileSystem, rootFacts.fileSystem);

        EXPECT_EQ(platform().pathExists(file.c_str()), 1);
        EXPECT_EQ(platform().pathExists(folder.c_str()), 1);
        FileToken reading = platform().openForReading(file.c_str());
        ASSERT_NE(reading, nullptr);
        uint64_t size = 0;
        // Filled with zeros, so the five bytes read are followed by the end that EXPECT_STREQ
        // needs.
        char bytes[16] = {};
        EXPECT_EQ(platform().fileSize(reading, size), 1);
        EXPECT_EQ(size, 5u);
        EXPECT_EQ(platform().readBytes(reading, bytes, sizeof bytes), 5u);
        EXPECT_STREQ(bytes, "bytes");
        platform().closeFile(reading);

        // A temporary file whose own path has the length, put in a target's place, and that
        // target put in the place of the file.
        const std::string temporaryFolder = deepPath(*world, base, length - 12, "");
        world->makeFolder(temporaryFolder);
        const std::string target = temporaryFolder + "\\path";
        char temporary[textBufferSize] = {};
        FileToken writing = platform().createTemporaryBeside(target.c_str(), temporary);
        ASSERT_NE(writing, nullptr);
        EXPECT_EQ(std::strlen(temporary), length) << temporary;
        EXPECT_EQ(platform().writeBytes(writing, "new", 3), 1);
        EXPECT_EQ(platform().flushFile(writing), 1);
        platform().closeFile(writing);
        // Here the source has the full length; in the second replacement below, the target does.
        // Together they cover long paths on both sides.
        EXPECT_EQ(platform().replaceFile(temporary, target.c_str()), 1);
        EXPECT_EQ(fileBytes(target), "new");
        char leftover[textBufferSize] = {};
        // Closed at once and left lying, as an interrupted run would leave it, for
        // deleteUnheldFile to remove.
        platform().closeFile(platform().createTemporaryBeside(target.c_str(), leftover));
        EXPECT_EQ(platform().deleteUnheldFile(leftover), 1);
        EXPECT_EQ(platform().pathExists(leftover), 0);
        // file still holds "bytes" and is overwritten with "new", so its content shows which of
        // the two files survived.
        EXPECT_EQ(platform().replaceFile(target.c_str(), file.c_str()), 1);
        EXPECT_EQ(fileBytes(file), "new");
        EXPECT_EQ(platform().pathExists(target.c_str()), 0);
        EXPECT_EQ(platform().deleteFile(file.c_str()), 1);
        EXPECT_EQ(platform().pathExists(file.c_str()), 0);

        const std::string profile = deepPath(*world, base, length, ".ini");
        EXPECT_EQ(platform().writeProfileText(profile.c_str(), "GENERAL", "Text", "value"), 1);
        EXPECT_EQ(platform().writeProfileText(profile.c_str(), "GENERAL", "Number", "12"), 1);
        char value[32] = {};
        // The count is that of the characters copied, without the closing zero: 5 for "value".
        EXPECT_EQ(platform().profileText(profile.c_str(), "GENERAL", "Text", "default", value, sizeof value), 5u);
        EXPECT_STREQ(value, "value");
        EXPECT_EQ(platform().profileInt(profile.c_str(), "GENERAL", "Number", 7), 12);
        EXPECT_EQ(fileBytes(profile), "[GENERAL]\r\nText=value\r\nNumber=12\r\n");
        EXPECT_EQ(platform().flushFileAt(profile.c_str()), 1);

        // The current directory holds none of them (below).
        EXPECT_EQ(platform().setCurrentDirectory(folder.c_str()), 0);
    }
}

// An old line longer than a text of the core is never kept: no path call reaches it.
TEST_P(PlatformContract, APathLongerThanTheLongestTextReachesNothing) {
    const std::string file = deepPath(*world, world->root(), maxTextLength + 1, ".txt");
    world->makeFile(file, "bytes");
    // The world can read the file, so it does exist; the refusals below are the platform's answer
    // to the length and not to a missing file.
    ASSERT_EQ(fileBytes(file), "bytes");
    EXPECT_EQ(platform().pathExists(file.c_str()), 0);
    EXPECT_EQ(platform().openForReading(file.c_str()), nullptr);
}

// The current directory stops at 258 characters on Windows, whatever form its path is given in.
TEST_P(PlatformContract, TheCurrentDirectoryHoldsAFolderOfAtMost258Characters) {
    world->makeFile(at("f.txt"), "x");
    enterRoot();
    const std::string longest = deepPath(*world, world->root(), 258, "");
    const std::string tooLong = longest + "e";
    world->makeFolder(longest);
    world->makeFolder(tooLong);
    world->makeFile(longest + "\\in.txt", "");
    // The refused folder comes first, while the root is still the current directory, so finding
    // "f.txt" afterwards shows that nothing moved.
    EXPECT_EQ(platform().setCurrentDirectory(tooLong.c_str()), 0);
    EXPECT_EQ(platform().pathExists("f.txt"), 1) << "a refused folder moved the current directory";
    // The trailing separator makes the text 259 characters long, but the folder itself has 258 and
    // must be accepted.
    EXPECT_EQ(platform().setCurrentDirectory((longest + "\\").c_str()), 1);
    EXPECT_EQ(platform().pathExists("in.txt"), 1);
}

// Profile files.

TEST_P(PlatformContract, ProfileIntReadsTheNumberAtTheStartOfTheValue) {
    world->makeFile(at("s.ini"),
                    "[GENERAL]\r\nDigitsFirst=12abc\r\nLetters=abc\r\nBlankFirst= 7\r\nNegative=-5\r\n"
                    "Hex=0x10\r\nHexCapital=0X10\r\nBinary=0b11\r\nOctal=0o17\r\nNegativeHex=-0x10\r\n"
                    "Empty=\r\nBlanks=   \r\nPlus=+3\r\nQuoted=\"5\"\r\nWrapped=4294967297\r\n"
                    "[OTHER]\r\nOnlyHere=1\r\n");
    const std::string file = at("s.ini");
    // Three rows deserve care: "Quoted" loses its quotes before the number is read, "OnlyHere"
    // exists but in another section, and "Wrapped" is 4294967297, or 2 to the power of 32 plus 1,
    // which leaves 1 in 32 bits.
    const struct {
        std::string file;
        const char* section;
        const char* key;
        int value;
    } rows[] = {
        {file, "GENERAL", "DigitsFirst", 12},
        {file, "GENERAL", "Letters", 0},  // present but no digit: 0, not the default
        {file, "GENERAL", "BlankFirst", 7},
        {file, "GENERAL", "Negative", -5},
        // A base prefix counts in lower case only.
        {file, "GENERAL", "Hex", 16},
        {file, "GENERAL", "HexCapital", 0},
        {file, "GENERAL", "Binary", 3},
        {file, "GENERAL", "Octal", 15},
        {file, "GENERAL", "NegativeHex", -16},
        {file, "GENERAL", "Empty", 99},  // an empty value gives the default
        {file, "GENERAL", "Blanks", 99},
        {file, "GENERAL", "Plus", 3},
        {file, "GENERAL", "Quoted", 5},
        {file, "GENERAL", "Wrapped", 1},
        {file, "general", "digitsfirst", 12},
        {file, "GENERAL", "Missing", 99},
        {file, "GENERAL", "OnlyHere", 99},
        {file, "MISSING", "DigitsFirst", 99},
        {at("missing.ini"), "GENERAL", "DigitsFirst", 99},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.section) + "." + row.key);
        // The default is 99, a value that no key holds, so a default can be told from a number
        // that was read, 0 among them.
        EXPECT_EQ(platform().profileInt(row.file.c_str(), row.section, row.key, 99), row.value);
    }
}

TEST_P(PlatformContract, ProfileTextReadsTheValueOrTheDefault) {
    // Longer than the largest buffer in the table, so that the row for "Long" is cut by the buffer
    // and not by the value.
    const std::string longValue(600, 'x');
    world->makeFile(at("s.ini"), "[GENERAL]\r\nPlain=.\\data\\path\r\nQuoted=\"quoted\"\r\nSingle='single'\r\n"
                                 "Inner=\"  a b  \"\r\nHalf=\"half\r\nSpaced=  spaced  \r\nEmpty=\r\nLong=" +
                                     longValue + "\r\n");
    const std::string file = at("s.ini");
    const struct {
        std::string file;
        const char* key;
        uint32_t size;
        std::string value;
    } rows[] = {
        {file, "Plain", textBufferSize, ".\\data\\path"},
        {file, "plain", textBufferSize, ".\\data\\path"},
        {file, "Quoted", textBufferSize, "quoted"},
        {file, "Single", textBufferSize, "single"},
        {file, "Inner", textBufferSize, "  a b  "},
        {file, "Half", textBufferSize, "\"half"},
        {file, "Spaced", textBufferSize, "spaced"},
        {file, "Empty", textBufferSize, ""},  // present and empty: not the default
        {file, "Missing", textBufferSize, "default"},
        {at("missing.ini"), "Plain", textBufferSize, "default"},
        // Too long for the buffer: size - 1 bytes are copied and counted.
        {file, "Plain", 5, ".\\da"},
        {file, "Long", textBufferSize + 1, std::string(textBufferSize, 'x')},
        {file, "Missing", 4, "def"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.key) + " into " + std::to_string(row.size));
        // Filled with "#" and one byte larger than the platform is told, so a value without its
        // closing zero would show up with "#" after it.
        std::vector<char> value(row.size + 1, '#');
        uint32_t length =
            platform().profileText(row.file.c_str(), "GENERAL", row.key, "default", value.data(), row.size);
        EXPECT_EQ(std::string(value.data()), row.value);
        // The count leaves out the closing zero. For "Plain" into 5 bytes, 4 characters and the
        // zero fit, and the answer is 4; a default that is too long is cut the same way, "default"
        // into 4 bytes giving "def".
        EXPECT_EQ(length, row.value.size());
    }
}

TEST_P(PlatformContract, WriteProfileTextBuildsTheFileKeyByKey) {
    const std::string file = at("s.ini");
    // The steps work on one file, and each gives the whole content expected after it, so their
    // order is fixed. The last puts a new key at the end of its own section, in front of
    // "[OTHER]", and not at the end of the file.
    const struct {
        const char* section;
        const char* key;
        const char* value;
        std::string bytes;
    } steps[] = {
        {"GENERAL", "B", "2", "[GENERAL]\r\nB=2\r\n"},
        {"GENERAL", "A", "1", "[GENERAL]\r\nB=2\r\nA=1\r\n"},
        // In place, with the section and key spelt as the file has them.
        {"general", "b", "two", "[GENERAL]\r\nB=two\r\nA=1\r\n"},
        {"OTHER", "c", "3", "[GENERAL]\r\nB=two\r\nA=1\r\n[OTHER]\r\nc=3\r\n"},
        {"GENERAL", "D", ".\\data\\path", "[GENERAL]\r\nB=two\r\nA=1\r\nD=.\\data\\path\r\n[OTHER]\r\nc=3\r\n"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(std::string(step.section) + "." + step.key);
        EXPECT_EQ(platform().writeProfileText(file.c_str(), step.section, step.key, step.value), 1);
        EXPECT_EQ(fileBytes(file), step.bytes);
    }
    char value[textBufferSize];
    // Reads back through the platform as well, so a written value must be visible to its own
    // reading functions and not just in the file's bytes.
    EXPECT_EQ(platform().profileText(file.c_str(), "GENERAL", "B", "", value, sizeof value), 3u);
    EXPECT_STREQ(value, "two");
}

TEST_P(PlatformContract, WriteProfileTextReplacesAValueAndKeepsTheOtherKeysInOrder) {
    // The key stands in two sections. Only the one in "[GENERAL]" may change, and a value of
    // another length must not disturb the lines after it.
    world->makeFile(at("s.ini"), "[GENERAL]\r\nPathFilePath=.\\data\\path\r\nHashSize=9973\r\nProgressShow=2\r\n"
                                 "[MAIN]\r\nHashSize=5\r\n");
    EXPECT_EQ(platform().writeProfileText(at("s.ini").c_str(), "GENERAL", "HashSize", "101"), 1);
    EXPECT_EQ(fileBytes(at("s.ini")), "[GENERAL]\r\nPathFilePath=.\\data\\path\r\nHashSize=101\r\nProgressShow=2\r\n"
                                      "[MAIN]\r\nHashSize=5\r\n");
}

TEST_P(PlatformContract, WriteProfileTextFailsWhereTheFolderIsMissing) {
    EXPECT_EQ(platform().writeProfileText(at("nothing\\s.ini").c_str(), "GENERAL", "A", "1"), 0);
    // The failed write must not have made the missing folder either.
    EXPECT_EQ(platform().pathExists(at("nothing").c_str()), 0);
}

// Googletest adds this to each test's name, as in Memory/PlatformContract.PathExists/InMemory.
// Such a name may hold only letters, digits and underscores, so a new WorldMaker needs a name of
// that kind.
std::string worldName(const ::testing::TestParamInfo<WorldMaker>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Memory, PlatformContract, ::testing::Values(WorldMaker{"InMemory", makeMemoryWorld}),
                         worldName);
#ifdef _WIN32
// Built only for Windows targets, where the same tests run a second time over the real system
// calls. A test added above therefore has to hold for both worlds.
INSTANTIATE_TEST_SUITE_P(Win32, PlatformContract, ::testing::Values(WorldMaker{"Win32", makeWin32World}), worldName);
#endif

}  // namespace
