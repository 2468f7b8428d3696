// What the scan finds, with the real program under Wine and no progress display: the order of
// the list, patterns, skip folders, drive roots, links, and the token trace.
#include <gtest/gtest.h>

#include <gmock/gmock.h>

#include "tests/e2e/scanner_folder.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Lines = std::vector<std::string>;

// Each test gets its own fixture object and a folder prepared under the test's name, so tests
// don't see each other's rules or lists. A test lays out files first and then calls scan, which
// writes the rule file, runs the program to its end and reads back the list it wrote.
class ScanEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.prepare(currentTestName()));
        folder.settings("ProgressShow=0\r\n");
    }

    // Runs the rules and answers the path list's lines.
    Lines scan(const std::string& rules) {
        folder.rules(rules);
        ScanResult result = folder.run();
        // These checks don't stop the helper, because the ASSERT forms can't be used in a function
        // that returns a value. After a failed run the caller still compares whatever list is
        // there.
        EXPECT_TRUE(result.finished);
        EXPECT_EQ(result.exitCode, 0u);
        return crlfLines(folder.pathList());
    }

    ScannerFolder folder;
};

TEST_F(ScanEndToEnd, LiteralsComeFirstThenFlatThenTreeResultsWhateverTheLineOrder) {
    folder.write("tree\\t.txt", "");
    folder.write("flat\\f.txt", "");
    // The rules stand in the reverse of the expected order: a bare path is a tree spec, "*." in
    // front makes it flat, and "+" marks a literal, written without its plus.
    EXPECT_THAT(scan(".\\tree,*.txt\r\n*.\\flat,*.txt\r\n+literal\r\n"),
                ElementsAre("literal", ".\\flat\\f.txt", ".\\tree\\t.txt"));
}

TEST_F(ScanEndToEnd, ThePlatformListsCaseInsensitivelySortedAndMatchesLikeTheShell) {
    for (const char* name : {"b.TXT", "A.txt", "c.dat", "noext"}) folder.write(std::string("tree\\") + name, "");
    folder.makeFolder("tree\\Sub.txt");
    // "*.*" matches a name without a dot too; letter case does not matter.
    EXPECT_THAT(scan("*.\\tree,*.*\r\n.\\tree,*.txt\r\n"),
                ElementsAre(".\\tree\\A.txt", ".\\tree\\b.TXT", ".\\tree\\c.dat", ".\\tree\\noext", ".\\tree\\Sub.txt"));
}

TEST_F(ScanEndToEnd, TheBackslashPatternListsFoldersOnly) {
    folder.write("tree\\a\\b\\file.txt", "");
    folder.write("tree\\c\\file.txt", "");
    // The pattern is a single backslash. Folders at every depth are listed, a parent before its
    // child, and neither file.txt appears.
    EXPECT_THAT(scan(".\\tree,\\\r\n"), ElementsAre(".\\tree\\a", ".\\tree\\a\\b", ".\\tree\\c"));
}

TEST_F(ScanEndToEnd, AFlatSpecWithTrailingBackslashAndBlankBeforeItsPatternListsEachMatchOnce) {
    folder.write("flat\\one.txt", "");
    folder.write("flat\\two.log", "");
    folder.write("flat\\sub\\deep.txt", "");
    // one.txt matches both patterns but is listed once. The folder sub is an entry itself, while
    // deep.txt inside it is not reached. The base's trailing backslash isn't doubled in the
    // results.
    EXPECT_THAT(scan("*.\\flat\\, *.txt, *\r\n"), ElementsAre(".\\flat\\one.txt", ".\\flat\\sub", ".\\flat\\two.log"));
}

TEST_F(ScanEndToEnd, AnEntryMatchingTwoPatternsOfATreeSpecIsWrittenOnce) {
    folder.write("tree\\both.txt", "");
    EXPECT_THAT(scan(".\\tree,*.txt,both*\r\n"), ElementsAre(".\\tree\\both.txt"));
}

TEST_F(ScanEndToEnd, SkipLinesStopOnlyTheWalksThatSpellTheirFolderExactly) {
    for (const char* name : {"skip", "blank", "slash", "Case"}) folder.write(std::string("tree\\") + name + "\\in.txt", "");
    // Only the skip and Case folders are left out: letter case is ignored, but a trailing blank or
    // backslash in the skip line keeps it from matching, so blank and slash are walked.
    EXPECT_THAT(scan("-.\\tree\\skip\r\n-.\\tree\\blank \r\n-.\\tree\\slash\\\r\n-.\\TREE\\CASE\r\n.\\tree,*.txt\r\n"),
                ElementsAre(".\\tree\\blank\\in.txt", ".\\tree\\slash\\in.txt"));
}

TEST_F(ScanEndToEnd, ABaseFolderNamedAsSkipFolderIsStillWalked) {
    folder.write("tree\\top.txt", "");
    folder.write("tree\\sub\\in.txt", "");
    EXPECT_THAT(scan("-.\\tree\r\n.\\tree,*.txt\r\n"), ElementsAre(".\\tree\\sub\\in.txt", ".\\tree\\top.txt"));
}

TEST_F(ScanEndToEnd, AFlatSpecsBaseFolderIsNotWalkedAgainFromAbove) {
    folder.write("tree\\flat\\f.txt", "");
    folder.write("tree\\other\\o.txt", "");
    // f.txt comes from the flat rule alone; the tree rule adds just o.txt.
    EXPECT_THAT(scan("*.\\tree\\flat,*.txt\r\n.\\tree,*.txt\r\n"), ElementsAre(".\\tree\\flat\\f.txt", ".\\tree\\other\\o.txt"));
}

TEST_F(ScanEndToEnd, MissingBaseFoldersAddNothingAndShowNothing) {
    EXPECT_THAT(scan(".\\missing,*\r\n*.\\missing,*\r\nQ:\\nowhere,*\r\n"), IsEmpty());
}

TEST_F(ScanEndToEnd, ADotDotLineIsATreeSpecFromTheProgramsFolder) {
    std::string sibling;
    ASSERT_TRUE(files::makeFreshFolder("scan-sibling-of-program-folder", sibling));
    files::writeFile(files::join(sibling, "s.txt"), "");
    // The two dots are resolved from the program's folder, so the sibling must share its parent
    // folder.
    EXPECT_THAT(scan("..\\scan-sibling-of-program-folder,*.txt\r\n"), ElementsAre("..\\scan-sibling-of-program-folder\\s.txt"));
}

TEST_F(ScanEndToEnd, DriveRootsAreWalkedByLetterAndByALoneBackslash) {
    // The program runs from drive R:, so that "\" is the root of a folder of this test's own.
    std::string drive;
    ASSERT_TRUE(files::makeFreshFolder("scan-drive-r", drive));
    ASSERT_TRUE(mapDriveLetter('R', drive));
    ScannerFolder onDrive;
    files::makeFolder("R:\\app");
    ASSERT_TRUE(files::placeProgram(files::builtProgram("mavrelScan.exe"), "R:\\app", "mavrelScan.exe"));
    files::makeFolder("R:\\app\\data");
    files::makeFolder("R:\\docs");
    files::writeFile("R:\\docs\\d.txt", "");
    files::writeFile("R:\\top.txt", "");
    // Three rules give two spellings: the lone backslash yields "\docs\d.txt", while "R:" and
    // "R:\" both yield "R:\docs\d.txt", which is listed once.
    files::writeFile("R:\\app\\ScanRule.ini", "\\,*.txt\r\nR:,*.txt\r\nR:\\,*.txt\r\n");
    files::writeFile("R:\\app\\mavrelScan.ini", "[GENERAL]\r\nProgressShow=0\r\n");
    ui::Process scanner;
    ASSERT_TRUE(ui::startProcess("R:\\app\\mavrelScan.exe", "\"R:\\app\\mavrelScan.exe\"", "R:\\app", scanner));
    DWORD exitCode = 99;
    ASSERT_TRUE(ui::waitForExit(scanner, scannerTimeoutMs, exitCode));
    EXPECT_EQ(exitCode, 0u);
    std::string list;
    ASSERT_TRUE(files::readFile("R:\\app\\data\\path", list));
    EXPECT_THAT(crlfLines(list), ElementsAre("\\docs\\d.txt", "\\top.txt", "R:\\docs\\d.txt", "R:\\top.txt"));
}

TEST_F(ScanEndToEnd, AFolderLinkBackIntoItsOwnTreeEndsTheWalk) {
    folder.write("tree\\a\\x.txt", "");
    ASSERT_TRUE(files::makeFolderSymlink(folder.at("tree\\a\\loop"), folder.at("tree")));
    // The link matches "*" and is listed, but nothing below it is; otherwise a would turn up again
    // under loop.
    EXPECT_THAT(scan(".\\tree,*\r\n"), ElementsAre(".\\tree\\a", ".\\tree\\a\\loop", ".\\tree\\a\\x.txt"));
}

TEST_F(ScanEndToEnd, ALinkToAnotherPlaceIsFollowed) {
    folder.write("elsewhere\\e.txt", "");
    folder.makeFolder("tree");
    ASSERT_TRUE(files::makeFolderSymlink(folder.at("tree\\link"), folder.at("elsewhere")));
    // The result keeps the path through the link, not the target's own path.
    EXPECT_THAT(scan(".\\tree,*.txt\r\n"), ElementsAre(".\\tree\\link\\e.txt"));
}

TEST_F(ScanEndToEnd, EveryTokenIsTracedToTheDebugOutput) {
    folder.write("flat\\f.txt", "");
    folder.rules("*.\\flat\\ , *.txt ,, \\\r\n.\\tree,*\r\n");
    ScanResult result = folder.runCapturingDebugOutput();
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 0u);
    // Tokens lose their surrounding blanks and the "*." prefix, and the empty one between the two
    // commas leaves no line. The tree folder was never made, yet its tokens are traced.
    EXPECT_THAT(result.debugLines, ElementsAre(".\\flat\\\n", "*.txt\n", "\\\n", ".\\tree\n", "*\n"));
}

}  // namespace
