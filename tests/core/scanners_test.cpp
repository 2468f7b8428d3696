// Tests of the directory scanners: tokens, matching, walk order, skip folders and progress calls.
#include <gtest/gtest.h>

#include <gmock/gmock.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "scanner/core/progress_sink.h"
#include "scanner/core/scan_context.h"
#include "scanner/core/scanners.h"
#include "tests/core/memory_platform.h"
#include "tests/core/recording_sink.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Lines = std::vector<std::string>;

// Calls the scanners directly, without rules or a plan. scanFlat lists one folder and scanTrees
// walks down from its base; both add paths to output_ through the shared ScanContext, which also
// carries the progress sink and the stopped flag. SetUp ties the heap to the platform before it
// creates the lists that draw on it. Files, skip folders and the sink have to be in place before
// flat() or tree() is called. Results pile up over several calls, so a test can run a few scans
// and check them as one list.
class ScannerTest : public ::testing::Test {
protected:
    void SetUp() override {
        heap.platform = &platform;
        create(output_, heap, 2);
        create(skipFolders, heap, 2);
    }

    // Without this call scan.progress stays null and the scanners neither tick nor pump.
    void progressOn() { scan.progress = &sink; }

    Lines output() const {
        Lines lines;
        for (uint32_t i = 0; i < output_.count; ++i) lines.push_back(output_.items[i]);
        return lines;
    }

    // scanFlat wants a text it may write to. Taking the spec by value gives it a copy, so tests
    // can pass literals.
    void flat(std::string spec) { scanFlat(scan, spec.data()); }

    // Wraps the spec in a list of its own for each call, while the skip folders are those of the
    // whole test.
    void tree(std::string spec) {
        StringList specs;
        create(specs, heap, 2);
        append(specs, spec.c_str());
        scanTrees(scan, specs, skipFolders);
    }

    void skip(std::initializer_list<const char*> folders) {
        for (const char* folder : folders) append(skipFolders, folder);
    }

    MemoryPlatform platform;
    Heap heap;
    StringList output_;
    // Holds references to the three members above it, which is why they are declared first.
    ScanContext scan{platform, heap, output_};
    StringList skipFolders;
    RecordingSink sink;
};

// One row: the token before and after trimming, and the debug lines expected. An empty trace means
// that nothing may be written.
struct TrimCase {
    const char* name;
    std::string token;
    std::string trimmed;
    Lines trace;
};

class TrimBlanksTest : public ScannerTest, public ::testing::WithParamInterface<TrimCase> {};

TEST_P(TrimBlanksTest, TrimsInPlaceAndTracesTheResult) {
    const TrimCase& c = GetParam();
    std::string token = c.token;
    trimBlanks(platform, heap, token.data());
    // Trimming shortens the text inside its buffer, but the std::string keeps its old length.
    // Reading through c_str() stops at the new end.
    EXPECT_EQ(std::string(token.c_str()), c.trimmed);
    EXPECT_EQ(platform.debugLines, c.trace);
}

// The trace is the trimmed token plus one line feed. A token of blanks alone still writes an empty
// line, whereas a token that was empty from the start writes none. Only blanks and tabs are
// trimmed: the line feed of the last row stays and is followed by that of the trace.
INSTANTIATE_TEST_SUITE_P(
    Cases, TrimBlanksTest,
    ::testing::Values(TrimCase{"BlanksAndTabsBothEnds", " \t *.txt \t", "*.txt", {"*.txt\n"}},
                      TrimCase{"InnerBlanksStay", "  C:\\My Files ", "C:\\My Files", {"C:\\My Files\n"}},
                      TrimCase{"OnlyBlanksBecomeEmpty", " \t ", "", {"\n"}},
                      TrimCase{"EmptyIsNotTraced", "", "", {}},
                      TrimCase{"OtherWhiteSpaceStays", "\r*.txt\n", "\r*.txt\n", {"\r*.txt\n\n"}}),
    [](const ::testing::TestParamInfo<TrimCase>& row) { return std::string(row.param.name); });

struct StripCase {
    const char* name;
    std::string text;
    std::string stripped;
};

class StripBackslashTest : public ScannerTest, public ::testing::WithParamInterface<StripCase> {};

// As with trimming, the buffer is changed in place and the result is read up to its new end.
TEST_P(StripBackslashTest, RemovesOneRealTrailingBackslash) {
    std::string text = GetParam().text;
    stripTrailingBackslash(platform, text.data());
    EXPECT_EQ(std::string(text.c_str()), GetParam().stripped);
}

// Whether 0x5C is a backslash depends on the characters before it, so the text has to be stepped
// through from its start. In "\x82\x95\\" the byte 0x95 is the second half of the character begun
// by 0x82, and the backslash after it is real. A look at the previous byte alone would take 0x95
// for a lead byte and keep it.
INSTANTIATE_TEST_SUITE_P(
    Cases, StripBackslashTest,
    ::testing::Values(StripCase{"Folder", "C:\\data\\", "C:\\data"}, StripCase{"DriveRoot", "C:\\", "C:"},
                      StripCase{"RootAlone", "\\", ""}, StripCase{"Empty", "", ""},
                      StripCase{"OnlyOne", "C:\\data\\\\", "C:\\data\\"},
                      StripCase{"NoBackslash", "C:\\data", "C:\\data"},
                      // 0x95 0x5C is one character of code page 932 whose second byte is 0x5C.
                      StripCase{"SecondByteOfATwoByteCharacterStays", "C:\\\x95\x5C", "C:\\\x95\x5C"},
                      StripCase{"BackslashAfterATwoByteCharacterGoes", "C:\\\x95\x5C\\", "C:\\\x95\x5C"},
                      StripCase{"TwoByteCharactersBeforeAreStepped", "\x82\xA0\x95\x5C", "\x82\xA0\x95\x5C"},
                      StripCase{"LeadByteValueAsSecondByte", "\x82\x95\\", "\x82\x95"}),
    [](const ::testing::TestParamInfo<StripCase>& row) { return std::string(row.param.name); });

// The empty token between the two commas is dropped, which leaves three. The base is traced before
// its backslash is removed, so the debug line still shows it. The last token keeps its backslash,
// because as a pattern it means "folders".
TEST_F(ScannerTest, TokenisingTrimsEveryTokenAndStripsOnlyTheBaseFolder) {
    StringList tokens;
    create(tokens, heap, 2);
    std::string spec = " C:\\data\\ , *.txt ,, \\ ";
    tokeniseSpec(platform, heap, tokens, spec.data());
    ASSERT_EQ(tokens.count, 3u);
    EXPECT_STREQ(tokens.items[0], "C:\\data");
    EXPECT_STREQ(tokens.items[1], "*.txt");
    EXPECT_STREQ(tokens.items[2], "\\");
    EXPECT_THAT(platform.debugLines, ElementsAre("C:\\data\\\n", "*.txt\n", "\\\n"));
}

// Letter case does not matter to a pattern. "C:*" fails because the name is compared without its
// path. Only a single backslash selects folders; two are an ordinary pattern, which no name can
// match.
TEST_F(ScannerTest, PatternsSeeTheBareNameAndBackslashSelectsFolders) {
    FoundEntry file{"report.TXT", 0x20};
    FoundEntry folder{"sub.txt", attributeDirectory};
    EXPECT_TRUE(entryMatches(platform, file, "*.txt"));
    EXPECT_TRUE(entryMatches(platform, folder, "*.txt"));
    EXPECT_FALSE(entryMatches(platform, file, "C:*"));
    EXPECT_FALSE(entryMatches(platform, file, "\\"));
    EXPECT_TRUE(entryMatches(platform, folder, "\\"));
    EXPECT_FALSE(entryMatches(platform, folder, "\\\\"));
}

// b.txt matches both patterns but is listed once, since a flat scan is done with an entry at its
// first match. The folder sub is listed like a file and not entered, so deep.txt is missing.
TEST_F(ScannerTest, FlatScanListsMatchesOnceInPlatformOrder) {
    platform.addFile("C:\\data\\b.txt");
    platform.addFile("C:\\data\\a.txt");
    platform.addFile("C:\\data\\c.exe");
    platform.addFile("C:\\data\\sub\\deep.txt");
    flat("C:\\data\\, *.txt, *");
    EXPECT_THAT(output(), ElementsAre("C:\\data\\b.txt", "C:\\data\\a.txt", "C:\\data\\c.exe", "C:\\data\\sub"));
}

// Each entry is pumped before it is matched, even "." and "..", which are never listed. That keeps
// the display alive in folders where nothing matches.
TEST_F(ScannerTest, FlatScanTicksEveryAppendAndPumpsPerEntry) {
    platform.addFile("C:\\data\\a.txt");
    platform.addFile("C:\\data\\b.log");
    progressOn();
    flat("C:\\data, *.txt, *.log");
    EXPECT_THAT(sink.events, ElementsAre("pump", "pump",  // "." and ".."
                                         "pump", "tick C:\\data\\a.txt", "pump", "tick C:\\data\\b.log"));
}

// A display that answers stop at its stopAt-th pump: the scan ends there, in a flat scan as in a
// tree walk, and nothing of what follows is visited.
struct StopCase {
    const char* name;
    bool treeScan;
    int stopAt;
    Lines output;
    int pumps;
};

// GoogleTest calls this to describe a row in its messages; without it the row would be shown as
// raw bytes.
void PrintTo(const StopCase& row, std::ostream* out) { *out << row.name; }

class ScanStopTest : public ScannerTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(ScanStopTest, EndsTheWalkAtTheEntryWhereTheDisplayAnswersStop) {
    const StopCase& row = GetParam();
    struct StoppingSink final : ProgressSink {
        void tick(const char*) override {}
        // Counts first and then compares, so stopAt = 1 stops at the first entry.
        ScanControl pump() override { return ++pumps >= stopAt ? ScanControl::stop : ScanControl::goOn; }
        void scanEnded() override {}
        int stopAt = 0;
        int pumps = 0;
    } stopping;
    stopping.stopAt = row.stopAt;
    platform.addFile("C:\\t\\a.txt");
    platform.addFile("C:\\t\\b\\c.txt");
    platform.addFile("C:\\t\\d.txt");
    scan.progress = &stopping;
    if (row.treeScan) {
        tree("C:\\t,*");
    } else {
        flat("C:\\t,*");
    }
    EXPECT_TRUE(scan.stopped);
    EXPECT_EQ(output(), row.output);
    // The count equals stopAt in each row: once told to stop, the scan does not ask again.
    EXPECT_EQ(stopping.pumps, row.pumps);
}

// The entries "." and ".." take the first two pumps. In the flat row the third is a.txt, and the
// fourth stops at b before b is listed. In the tree row b is listed after pump 4, and pumps 5 and
// 6 are the "." and ".." inside it.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScanStopTest,
    ::testing::Values(StopCase{"FlatAtItsFirstEntry", false, 1, {}, 1},
                      StopCase{"FlatAfterOneMatch", false, 4, {"C:\\t\\a.txt"}, 4},
                      StopCase{"TreeAtItsFirstEntry", true, 1, {}, 1},
                      // The stop comes inside the folder b; the walk does not go on to d.txt above it.
                      StopCase{"TreeInsideASubfolder", true, 6, {"C:\\t\\a.txt", "C:\\t\\b"}, 6}));

// A missing folder, a spec without patterns, an empty spec and a folder that cannot be listed all
// end the same way: no entry and no message box.
TEST_F(ScannerTest, FlatScansThatCannotListAddNothing) {
    platform.addFile("C:\\data\\a.txt");
    platform.addFolder("C:\\locked");
    platform.addFile("C:\\locked\\a.txt");
    platform.makeUnlistable("C:\\locked");
    for (const char* spec : {"C:\\missing,*", "C:\\data", "", ",,,", "C:\\locked,*"}) flat(spec);
    EXPECT_THAT(output(), IsEmpty());
    EXPECT_THAT(platform.boxes, IsEmpty());
}

// A folder is listed before its contents, and its whole subtree comes before the next entry beside
// it: b.txt has to wait until sub and deeper are done.
TEST_F(ScannerTest, TreeScanWalksDepthFirstInPreOrder) {
    platform.addFile("C:\\t\\a.txt");
    platform.addFile("C:\\t\\sub\\x.txt");
    platform.addFile("C:\\t\\sub\\deeper\\y.txt");
    platform.addFile("C:\\t\\b.txt");
    tree("C:\\t,*");
    EXPECT_THAT(output(), ElementsAre("C:\\t\\a.txt", "C:\\t\\sub", "C:\\t\\sub\\x.txt", "C:\\t\\sub\\deeper",
                                      "C:\\t\\sub\\deeper\\y.txt", "C:\\t\\b.txt"));
}

// Unlike a flat scan, the tree walk tries every pattern on an entry. a.txt matches "*.txt" and
// "*", so it is added and ticked twice after a single pump; sub and b.dat match only the second.
TEST_F(ScannerTest, TreeScanAppendsAndTicksOncePerMatchingPatternAndPumpsPerEntry) {
    platform.addFile("C:\\t\\a.txt");
    platform.addFile("C:\\t\\sub\\b.dat");
    progressOn();
    tree("C:\\t,*.txt,*");
    EXPECT_THAT(output(), ElementsAre("C:\\t\\a.txt", "C:\\t\\a.txt", "C:\\t\\sub", "C:\\t\\sub\\b.dat"));
    EXPECT_THAT(sink.events, ElementsAre("pump", "pump",  // "." and ".."
                                         "pump", "tick C:\\t\\a.txt", "tick C:\\t\\a.txt",  //
                                         "pump", "tick C:\\t\\sub",                         //
                                         "pump", "pump", "pump", "tick C:\\t\\sub\\b.dat"));
}

TEST_F(ScannerTest, WithProgressOffNothingIsCalled) {
    platform.addFile("C:\\t\\a.txt");
    tree("C:\\t,*");
    flat("C:\\t,*");
    EXPECT_THAT(sink.events, IsEmpty());
    EXPECT_EQ(output().size(), 2u);
}

// A skip folder is itself listed, because the check comes when the walk is about to go down, after
// the patterns were tried. Its subfolder Inner is never seen.
TEST_F(ScannerTest, BackslashPatternListsEveryFolderBelowExceptInsideSkipFolders) {
    platform.addFile("C:\\t\\f.txt");
    platform.addFile("C:\\t\\A\\B\\f.txt");
    platform.addFile("C:\\t\\Skip\\Inner\\f.txt");
    platform.addFolder("C:\\t\\C");
    skip({"c:\\T\\SKIP"});
    tree("C:\\t,\\");
    EXPECT_THAT(output(), ElementsAre("C:\\t\\A", "C:\\t\\A\\B", "C:\\t\\Skip", "C:\\t\\C"));
}

// The empty tokens of "C:\t,," are dropped, so both specs have a base and nothing else. The walk
// is given up before a search is even opened.
TEST_F(ScannerTest, ASpecWithoutPatternsVisitsNothing) {
    platform.addFile("C:\\t\\a.txt");
    tree("C:\\t");
    tree("C:\\t,,");
    EXPECT_THAT(output(), IsEmpty());
    EXPECT_THAT(platform.searchTexts, IsEmpty());
}

TEST_F(ScannerTest, SkipTextsAreComparedWholeSoATrailingBlankOrBackslashNeverStops) {
    platform.addFile("C:\\t\\sub\\in.txt");
    skip({"C:\\t\\sub\\", "C:\\t\\sub "});
    tree("C:\\t,*.txt");
    EXPECT_THAT(output(), ElementsAre("C:\\t\\sub\\in.txt"));
}

// Skip folders are checked on the way down only, and the base is where the walk begins. Its
// subfolder skipped is stopped as usual.
TEST_F(ScannerTest, TheBaseFolderIsWalkedEvenWhenNamedAsSkipFolder) {
    platform.addFile("C:\\t\\a.txt");
    platform.addFile("C:\\t\\sub\\b.txt");
    platform.addFile("C:\\t\\skipped\\c.txt");
    skip({"C:\\t", "C:\\t\\skipped"});
    tree("C:\\t,*.txt");
    EXPECT_THAT(output(), ElementsAre("C:\\t\\a.txt", "C:\\t\\sub\\b.txt"));
}

// The base loses its trailing backslash, so "\" becomes empty and "D:\" becomes "D:"; each path
// then adds a backslash and the name. "D:" therefore means the root of the drive and not its
// current folder, which is set to D:\dir here to tell the two apart.
TEST_F(ScannerTest, RootAndDriveSpecsBuildPathsFromTheRoot) {
    platform.addDrive('D');
    platform.addFile("D:\\top.txt");
    platform.addFile("D:\\dir\\in.txt");
    platform.setCurrentFolder("D:\\dir");
    tree("\\,*.txt");
    tree("D:,*.txt");
    tree("D:\\,*.txt");
    EXPECT_THAT(output(), ElementsAre("\\top.txt", "\\dir\\in.txt", "D:\\top.txt", "D:\\dir\\in.txt", "D:\\top.txt",
                                      "D:\\dir\\in.txt"));
}

TEST_F(ScannerTest, RelativeSpecsKeepTheirSpellingInTheirPaths) {
    platform.addFile("C:\\app\\data\\f.txt");
    platform.addFile("C:\\other\\g.txt");
    platform.setCurrentFolder("C:\\app");
    tree(".\\data,*.txt");
    tree("..\\other,*.txt");
    EXPECT_THAT(output(), ElementsAre(".\\data\\f.txt", "..\\other\\g.txt"));
}

TEST_F(ScannerTest, PathsLongerThanATextHoldsAreLeftOutWholeAndTheWalkGoesOn) {
    // This path has 5 + 200 + 1 + 200 = 406 characters. "\fits.txt" brings it to 415, within the
    // limit of 519. The long file name would give 531 and the long folder 527, so the file is not
    // listed and the folder not entered.
    std::string deep = "C:\\t\\" + std::string(200, 'd') + "\\" + std::string(200, 'e');
    platform.addFile(deep + "\\fits.txt");
    platform.addFile(deep + "\\" + std::string(120, 'n') + ".txt");
    platform.addFile(deep + "\\" + std::string(120, 'f') + "\\inside.txt");
    platform.addFile("C:\\t\\z.txt");
    tree("C:\\t,*.txt");
    flat(deep + ",*.txt");
    EXPECT_THAT(output(), ElementsAre(deep + "\\fits.txt", "C:\\t\\z.txt", deep + "\\fits.txt"));
    for (const std::string& path : output()) EXPECT_LE(path.size(), 519u);
}

// The first walk goes on to open after locked gave nothing, and a base that does not exist is no
// error either.
TEST_F(ScannerTest, UnlistableFoldersAddNothingAndTheWalkGoesOn) {
    platform.addFile("C:\\t\\locked\\hidden.txt");
    platform.addFile("C:\\t\\open\\seen.txt");
    platform.makeUnlistable("C:\\t\\locked");
    tree("C:\\t,*.txt");
    tree("C:\\missing,*");
    EXPECT_THAT(output(), ElementsAre("C:\\t\\open\\seen.txt"));
}

// A link is refused only if it leads to a folder on the way from the base to the current place.
// Under a, toB is entered because b is not on that way, but toA inside it leads back to a and is
// only listed. The walk keeps no record of all folders seen, so y.txt is found twice, by two
// paths.
TEST_F(ScannerTest, FolderLinksAreFollowedButNeverBackIntoTheWalksOwnWayDown) {
    platform.addFile("C:\\t\\a\\x.txt");
    platform.addFile("C:\\t\\b\\y.txt");
    platform.addFolderLink("C:\\t\\a\\toB", "C:\\t\\b");
    platform.addFolderLink("C:\\t\\b\\toA", "C:\\t\\a");
    platform.addFolderLink("C:\\t\\a\\self", "C:\\t\\a");
    platform.addFolderLink("C:\\t\\a\\up", "C:\\t");
    tree("C:\\t,*");
    EXPECT_THAT(output(), ElementsAre("C:\\t\\a", "C:\\t\\a\\x.txt", "C:\\t\\a\\toB", "C:\\t\\a\\toB\\y.txt",
                                      "C:\\t\\a\\toB\\toA", "C:\\t\\a\\self", "C:\\t\\a\\up", "C:\\t\\b",
                                      "C:\\t\\b\\y.txt", "C:\\t\\b\\toA", "C:\\t\\b\\toA\\x.txt",
                                      "C:\\t\\b\\toA\\toB", "C:\\t\\b\\toA\\self", "C:\\t\\b\\toA\\up"));
}

// A link whose folder cannot be told might lead back into the walk: it is listed but not entered.
TEST_F(ScannerTest, AFolderLinkWhoseIdentityCannotBeReadIsListedButNotEntered) {
    platform.addFile("C:\\t\\a\\x.txt");
    platform.addFile("C:\\elsewhere\\y.txt");
    platform.addFolderLink("C:\\t\\a\\link", "C:\\elsewhere");
    platform.failFrom(Call::folderIdentity);
    tree("C:\\t,*");
    EXPECT_THAT(output(), ElementsAre("C:\\t\\a", "C:\\t\\a\\x.txt", "C:\\t\\a\\link"));
}

// Only links can form a loop, so the lookup is kept for them and a plain tree is walked without
// its cost.
TEST_F(ScannerTest, OrdinaryFoldersCostNoIdentityLookups) {
    platform.addFile("C:\\t\\a\\b\\c\\x.txt");
    platform.addFile("C:\\t\\d\\y.txt");
    tree("C:\\t,*");
    EXPECT_EQ(platform.calls(Call::folderIdentity), 0);
    EXPECT_EQ(platform.calls(Call::pathExists), 0);
}

TEST_F(ScannerTest, AFolderThatVanishesDuringTheWalkEndsItsPartQuietly) {
    platform.addFile("C:\\t\\a\\x.txt");
    platform.addFile("C:\\t\\b\\y.txt");
    platform.addFile("C:\\t\\c.txt");
    bool removed = false;
    platform.beforeFindNext = [&] {
        if (!removed) {
            // The hook runs at every step of every search, so the flag limits the removal to the
            // first one.
            removed = true;
            platform.remove("C:\\t\\b");
        }
    };
    tree("C:\\t,*");
    // The listing of C:\t was taken before the folder went; entering it finds nothing.
    EXPECT_THAT(output(), ElementsAre("C:\\t\\a", "C:\\t\\a\\x.txt", "C:\\t\\b", "C:\\t\\c.txt"));
    // A walk that fails to enter a folder must still close the searches it has open above it.
    EXPECT_EQ(platform.openSearches(), 0u);
}

// The platform lists a name the code page cannot hold by a short name of its own, or not at all;
// the walk takes the short name as any other: patterns see it, and the folder is entered by it.
TEST_F(ScannerTest, EntriesListedByShortNamesAreMatchedAndEnteredByThem) {
    platform.addFolder("C:\\t");
    platform.addForeignEntry("C:\\t", "Bj\u00F6rk", "BJ_R~NET", true);
    // The folder is reached by its short name, so this file ends up inside the foreign entry added
    // above.
    platform.addFile("C:\\t\\BJ_R~NET\\inner.txt");
    // A second folder whose name differs only by the plain o. Were the foreign name simply forced
    // into plain letters, both would get the same path and one would be listed in place of the
    // other.
    platform.addFolder("C:\\t\\Bjork");
    platform.addFile("C:\\t\\Bjork\\inner.txt");
    platform.addForeignEntry("C:\\t", "caf\u00E9.txt", "CAF_~1.TXT", false);
    // Two entries that share a short name are both left out.
    platform.addForeignEntry("C:\\t", "\uD55C.txt", "__~1.TXT", false);
    platform.addForeignEntry("C:\\t", "\uAD6D.txt", "__~1.TXT", false);
    // The backslash selects the two folders and "*.txt" the files, including CAF_~1.TXT, whose
    // short name is in capitals.
    tree("C:\\t,*.txt,\\");
    EXPECT_THAT(output(), ElementsAre("C:\\t\\BJ_R~NET", "C:\\t\\BJ_R~NET\\inner.txt", "C:\\t\\Bjork",
                                      "C:\\t\\Bjork\\inner.txt", "C:\\t\\CAF_~1.TXT"));
    size_t leftOut = 0;
    for (const std::string& line : platform.debugLines) {
        if (line.find("an entry of C:\\t was left out") != std::string::npos) ++leftOut;
    }
    // One debug line for each of the two entries that share __~1.TXT, so a file missing from the
    // list can be traced to its folder.
    EXPECT_EQ(leftOut, 2u);
}

}  // namespace
