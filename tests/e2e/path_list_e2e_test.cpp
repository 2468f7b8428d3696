// The path list file written by the real program under Wine: the kept old entries, repeats,
// exclusions, its bytes, and the old list surviving a list that cannot be written.
#include <gtest/gtest.h>

#include <gmock/gmock.h>

#include "scanner/core/platform.h"
#include "tests/e2e/scanner_folder.h"

namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using Lines = std::vector<std::string>;

// Every test starts with two files, tree\X and tree\Y, which a scan of .\tree finds in that order.
// The expected lists rely on this to show where new results go among old entries.
class PathListEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.prepare(currentTestName()));
        folder.write("tree\\X", "");
        folder.write("tree\\Y", "");
    }

    // The tail is added to the program's command line as it stands, so a caller begins it with a
    // space, as in " +N".
    ScanResult scan(const std::string& rules, const std::string& settings, const std::string& tail = "") {
        folder.rules(rules);
        folder.settings("ProgressShow=0\r\n" + settings);
        ScanResult result = folder.run(tail);
        EXPECT_TRUE(result.finished);
        return result;
    }

    ScannerFolder folder;
};

TEST_F(PathListEndToEnd, KeptOldEntriesTakeTheirOldLineNumbers) {
    for (const char* name : {"A", "C", "D"}) folder.write(std::string("old\\") + name, "");
    folder.write("data\\path", ".\\old\\A\r\n.\\old\\B\r\n.\\old\\C\r\n.\\old\\D\r\n");
    EXPECT_EQ(scan(".\\tree,*\r\n", "PriorityStockCount=3\r\n").exitCode, 0u);
    EXPECT_EQ(folder.pathList(), ".\\old\\A\r\n.\\tree\\X\r\n.\\old\\C\r\n.\\tree\\Y\r\n");
}

// The old file exists, so it is the count of zero that drops its line, not a missing file.
TEST_F(PathListEndToEnd, PriorityStockCountZeroKeepsOnlyTheNewResults) {
    folder.write("old\\A", "");
    folder.write("data\\path", ".\\old\\A\r\n");
    scan(".\\tree,*\r\n", "PriorityStockCount=0\r\n");
    EXPECT_EQ(folder.pathList(), ".\\tree\\X\r\n.\\tree\\Y\r\n");
}

// Neither old file exists and the count is 1, yet both lines stay: a rule given on the command
// line only appends, without checking or limiting the old entries.
TEST_F(PathListEndToEnd, CommandLineRulesAddBehindTheWholeOldList) {
    folder.write("data\\path", "C:\\gone\\A\r\nC:\\gone\\B\r\n");
    EXPECT_EQ(scan("", "PriorityStockCount=1\r\n", " +N").exitCode, 0u);
    EXPECT_EQ(folder.pathList(), "C:\\gone\\A\r\nC:\\gone\\B\r\nN\r\n");
}

// The flat rule and the walk each find X and Y, so four finds become two lines.
TEST_F(PathListEndToEnd, APathFoundTwiceIsWrittenOnceAtItsFirstPlace) {
    scan("*.\\tree,*\r\n.\\tree,*\r\n", "");
    EXPECT_EQ(folder.pathList(), ".\\tree\\X\r\n.\\tree\\Y\r\n");
}

TEST_F(PathListEndToEnd, AnOldEntryFoundAgainKeepsItsPlaceAndLetterCase) {
    folder.write("data\\path", ".\\TREE\\y\r\n");
    scan(".\\tree,*\r\n", "");
    EXPECT_EQ(folder.pathList(), ".\\TREE\\y\r\n.\\tree\\X\r\n");
}

TEST_F(PathListEndToEnd, AnExtensionExclusionRemovesMatchesEverywhere) {
    folder.write("tree\\sub\\deep.tmp", "");
    folder.write("old\\kept.TMP", "");
    folder.write("old\\kept.txt", "");
    folder.write("data\\path", ".\\old\\kept.TMP\r\n.\\old\\kept.txt\r\n");
    scan("!*.tmp\r\n+C:\\literal.tmp\r\n+C:\\literal.txt\r\n.\\tree,*\r\n", "");
    EXPECT_EQ(folder.pathList(), ".\\old\\kept.txt\r\nC:\\literal.txt\r\n.\\tree\\sub\r\n.\\tree\\X\r\n.\\tree\\Y\r\n");
}

TEST_F(PathListEndToEnd, AnEmptyResultStillWritesAnEmptyFile) {
    EXPECT_EQ(scan("", "").exitCode, 0u);
    EXPECT_EQ(folder.pathList(), "");
}

TEST_F(PathListEndToEnd, AnExistingEmptyListIsRewritten) {
    folder.write("data\\path", "");
    scan("+new\r\n", "");
    EXPECT_EQ(folder.pathList(), "new\r\n");
}

// A list that cannot be written keeps the old one byte for byte, leaves no temporary file, and
// still restarts the main application and saves the settings; the run ends with 2.
struct UnwritableList {
    // This becomes the end of the test's name, where gtest accepts only letters, digits and
    // underscores and wants no name twice.
    const char* name;
    // Written to the settings as it stands and expected back unchanged after the run.
    const char* pathFilePath;
};

// WithParamInterface adds only GetParam; TestWithParam would bring in a second ::testing::Test
// base beside the one from PathListEndToEnd.
class UnwritableListEndToEnd : public PathListEndToEnd, public ::testing::WithParamInterface<UnwritableList> {};

// PathFilePath points away from data\path, so the unchanged old bytes also show that the run does
// not fall back to the usual place when the chosen one fails.
TEST_P(UnwritableListEndToEnd, KeepsTheOldListAndEndsWithTwo) {
    const std::string oldBytes = "C:\\old one\r\nC:\\old two\r\n";
    folder.write("data\\path", oldBytes);
    folder.makeFolder("data\\list is a folder");
    folder.settings("");
    folder.rules("+new\r\n");
    folder.settings(std::string("ProgressShow=0\r\nPathFilePath=") + GetParam().pathFilePath +
                    "\r\nmavrelCommandLine=.\\mavrel.exe /log:restart.log\r\n");
    ASSERT_TRUE(folder.startStandIn());
    ScanResult result = folder.run();
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 2u);
    EXPECT_EQ(folder.pathList(), oldBytes);
    EXPECT_THAT(files::listFolder(folder.at("data")), ElementsAre("list is a folder", "path"));
    EXPECT_THAT(files::listFolder(folder.at("data\\list is a folder")), ::testing::IsEmpty());
    EXPECT_TRUE(folder.waitForLogLine("close-request"));
    // The restarted copy runs on its own and may write its first line after the scanner has ended,
    // so the log is polled.
    EXPECT_TRUE(ui::waitUntil([&] { return folder.read("restart.log").find("start ") == 0; }));
    EXPECT_EQ(folder.saved("PathFilePath"), GetParam().pathFilePath);
}

// A temporary file's name needs 12 of the 519 characters of a path. A list in a deeper folder is
// still read, but a new one cannot be made beside it: the old list stays.
TEST_F(PathListEndToEnd, AListInAFolderTooDeepForATemporaryFileIsKeptAndTheRunEndsWithTwo) {
    // One character beyond the limit is the shortest folder that must fail.
    const std::string name = folder.deepRelative("deep", maxTemporaryFolderLength + 1, "");
    const std::string deep = folder.at(name);
    ASSERT_EQ(deep.size(), maxTemporaryFolderLength + 1);
    // A successful run would change these bytes: with a count of 1, "old line" would give way to
    // "new". Unchanged bytes therefore prove that nothing was written.
    const std::string oldBytes = ".\\tree\\X\r\nold line\r\n";
    ASSERT_TRUE(folder.write(name + "\\path", oldBytes));
    folder.rules("+new\r\n");
    folder.settings("ProgressShow=0\r\nPriorityStockCount=1\r\nPathFilePath=" + deep + "\\path\r\n");
    ScanResult result = folder.run();
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 2u);
    EXPECT_EQ(folder.read(name + "\\path"), oldBytes);
    EXPECT_THAT(files::listFolder(deep), ElementsAre("path"));
    EXPECT_EQ(folder.saved("PathFilePath"), deep + "\\path");
}

// The two rows fail differently: in one the list's folder does not exist, in the other a folder
// already has the list's name.
INSTANTIATE_TEST_SUITE_P(Cases, UnwritableListEndToEnd,
                         ::testing::Values(UnwritableList{"FolderMissing", ".\\missing\\path"},
                                           UnwritableList{"NameIsAFolder", ".\\data\\list is a folder"}),
                         [](const ::testing::TestParamInfo<UnwritableList>& row) { return std::string(row.param.name); });

}  // namespace
