// Tests of the settings of mavrelScan.ini over whole runs: defaults, how values are read, what
// falls back and what is refused, and which keys are written back.
#include <gtest/gtest.h>

#include <gmock/gmock.h>

#include <string>
#include <utility>

#include "tests/core/run_fixture.h"

namespace {

using ::testing::ElementsAre;

class SettingsTest : public ::testing::Test, public RunOnMemory {};

TEST_F(SettingsTest, AFreshFolderEndsWithEveryKeyAtItsDefault) {
    rules("");
    // ElementsAre fixes the order of the keys as well as their values and allows no further key,
    // so a new setting that is written by default must be added here. ReadAheadHelpers is not
    // among them: a run does not write that key when the file lacks it.
    EXPECT_EQ(runToEnd(), 0);
    // No dialog is wired here, so the scan ran without one and ProgressMax was not learnt.
    EXPECT_THAT(savedSettings(),
                ElementsAre(std::pair<std::string, std::string>{"PriorityStockCount", "1000"},
                            std::pair<std::string, std::string>{"PathFilePath", ".\\data\\path"},
                            std::pair<std::string, std::string>{"HashSize", "9973"},
                            std::pair<std::string, std::string>{"ProgressShow", "2"},
                            std::pair<std::string, std::string>{"ProgressUpdatePer", "8"},
                            std::pair<std::string, std::string>{"DelimiterString", ".\\data\\path"},
                            std::pair<std::string, std::string>{"mavrelCommandLine", ".\\mavrel.exe"},
                            std::pair<std::string, std::string>{"ProgressDialogPosX", "400"},
                            std::pair<std::string, std::string>{"ProgressDialogPosY", "200"},
                            std::pair<std::string, std::string>{"ProgressDialogWidth", "346"},
                            std::pair<std::string, std::string>{"ProgressDialogHeight", "92"}));
}

// The other file spells its key PriorityStockCounts, with an s, under [MAIN]. Its 25 takes the
// place of the built-in 1000 only as a default, and is then saved under the scanner's own key.
TEST_F(SettingsTest, PriorityStockCountDefaultsToTheMainApplicationsSetting) {
    rules("");
    settings("ProgressShow=0\r\n");
    platform.addFile("C:\\app\\data\\mavrel.ini", "[MAIN]\r\nPriorityStockCounts=25\r\n");
    runToEnd();
    EXPECT_EQ(run->settings.PriorityStockCount, 25u);
    EXPECT_EQ(saved("PriorityStockCount"), "25");
}

// Reading stops at the first character that is no digit: "12abc" gives 12 and "x12" gives 0. The
// key is present, so its 0 stands and is written back instead of the default 1000.
TEST_F(SettingsTest, AValueThatStartsWithNoDigitReadsAsZero) {
    rules("");
    settings("ProgressShow=0\r\nPriorityStockCount=x12\r\nProgressMax=12abc\r\n");
    runToEnd();
    EXPECT_EQ(run->settings.PriorityStockCount, 0u);
    EXPECT_EQ(run->settings.ProgressMax, 12);
    EXPECT_EQ(saved("PriorityStockCount"), "0");
}

// With ProgressShow=1 the geometry fields stay 0 in memory. Saving them would overwrite the user's
// position, so the 5 must survive in the file and no width may appear.
TEST_F(SettingsTest, GeometryIsNeitherReadNorWrittenWithoutTheDialog) {
    rules("");
    settings("ProgressShow=1\r\nProgressDialogPosX=5\r\nProgressMax=77\r\n");
    runToEnd();
    EXPECT_EQ(run->settings.ProgressDialogPosX, 0);
    EXPECT_EQ(run->settings.ProgressDialogWidth, 0);
    EXPECT_EQ(saved("ProgressDialogPosX"), "5");
    EXPECT_EQ(saved("ProgressDialogWidth"), "(absent)");
    EXPECT_EQ(saved("ProgressMax"), "77");
}

// Both the settings and the bucket count of the path set must show the replacement. The
// replacements are also saved, so the file no longer holds 0 and -3 afterwards.
TEST_F(SettingsTest, CountsBelowOneFallBackToTheirDefaultsAndSaySo) {
    rules("");
    settings("ProgressShow=0\r\nHashSize=0\r\nProgressUpdatePer=-3\r\n");
    EXPECT_EQ(runToEnd(), 0);
    EXPECT_EQ(run->settings.HashSize, 9973);
    EXPECT_EQ(run->pathSet.bucketCount, 9973u);
    EXPECT_EQ(run->settings.ProgressUpdatePer, 8);
    EXPECT_THAT(platform.debugLines, ::testing::Contains("mavrelScan: HashSize 0 is below 1; 9973 is used instead.\n"));
    EXPECT_THAT(platform.debugLines,
                ::testing::Contains("mavrelScan: ProgressUpdatePer -3 is below 1; 8 is used instead.\n"));
    EXPECT_EQ(saved("HashSize"), "9973");
    EXPECT_EQ(saved("ProgressUpdatePer"), "8");
}

// 2000000000 passes the check for values below 1, so this fallback comes from failing to get the
// buckets, and it has a message of its own.
TEST_F(SettingsTest, AHashSizeWhoseBucketsCannotBeHadFallsBackToTheDefault) {
    rules("");
    settings("ProgressShow=0\r\nHashSize=2000000000\r\n");
    EXPECT_EQ(runToEnd(), 0);
    EXPECT_EQ(run->pathSet.bucketCount, 9973u);
    EXPECT_THAT(platform.debugLines,
                ::testing::Contains("mavrelScan: HashSize 2000000000 cannot be had; 9973 is used instead.\n"));
}

// Each row is a whole run over a small tree: the helpers it started, what it wrote back and what
// it said. Absent, or no count, and the machine decides (one fewer than its processors, at most 3).
TEST(SettingsReadAheadHelpers, ACountOfZeroToEightHoldsOverTheMachineAndAnythingElseLeavesItToIt) {
    struct Row {
        const char* line;  // the key's line in the settings file; empty for none
        uint32_t processors;
        int started;
        const char* saved;
        const char* said;  // the debug line about the key; empty for none
    };
    // Without a usable count, 5 processors give 4, capped to 3, while 3 give 2 and 1 gives 0. A
    // count above 8 is cut to 8 and saved so, even on 2 processors; text the run cannot use stays
    // in the file as written. An empty saved value means the key is there with nothing behind it,
    // unlike "(absent)".
    const Row rows[] = {
        {"", 5, 3, "(absent)", ""},
        {"", 1, 0, "(absent)", ""},
        {"ReadAheadHelpers=0", 5, 0, "0", ""},
        {"ReadAheadHelpers=1", 1, 1, "1", ""},
        {"ReadAheadHelpers=8", 5, 8, "8", ""},
        {"ReadAheadHelpers=3abc", 5, 3, "3", ""},
        {"ReadAheadHelpers=+2", 5, 2, "2", ""},
        {"ReadAheadHelpers=12", 2, 8, "8", "mavrelScan: ReadAheadHelpers 12 is above 8; 8 is used instead.\n"},
        {"ReadAheadHelpers=-1", 5, 3, "-1", "mavrelScan: ReadAheadHelpers -1 is below 0; the helpers are chosen from the machine.\n"},
        {"ReadAheadHelpers=all", 3, 2, "all",
         "mavrelScan: ReadAheadHelpers \"all\" is no number; the helpers are chosen from the machine.\n"},
        {"ReadAheadHelpers=", 5, 3, "", "mavrelScan: ReadAheadHelpers \"\" is no number; the helpers are chosen from the machine.\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string("\"") + row.line + "\" on " + std::to_string(row.processors) + " processors");
        // A new world for each row keeps the call counts, debug lines and saved keys of one row
        // out of the next.
        RunOnMemory world;
        world.platform.processors = row.processors;
        for (const char* folder : {"C:\\t\\a\\b", "C:\\t\\c", "C:\\t\\d"}) world.platform.addFile(std::string(folder) + "\\x.txt");
        world.rules("C:\\t,*.txt\r\n");
        world.settings(std::string("ProgressShow=0\r\n") + row.line + (row.line[0] ? "\r\n" : ""));
        EXPECT_EQ(world.runToEnd(), 0);
        EXPECT_EQ(world.platform.calls(Call::startHelper), row.started);
        EXPECT_EQ(world.platform.runningHelpers(), 0);
        // The list must come out in the same order however many helpers read ahead.
        EXPECT_EQ(world.pathList(), "C:\\t\\a\\b\\x.txt\r\nC:\\t\\c\\x.txt\r\nC:\\t\\d\\x.txt\r\n");
        EXPECT_EQ(world.saved("ReadAheadHelpers"), row.saved);
        int saidLines = 0;
        // Counting the lines that name the key proves the silent rows silent and the others told
        // just once; Contains below checks the exact wording.
        for (const std::string& line : world.platform.debugLines) saidLines += line.find("ReadAheadHelpers") != std::string::npos;
        EXPECT_EQ(saidLines, row.said[0] ? 1 : 0);
        if (row.said[0]) {
            EXPECT_THAT(world.platform.debugLines, ::testing::Contains(row.said));
        }
    }
}

TEST_F(SettingsTest, ATextSettingLongerThanAPathIsRefusedWholeNotCut) {
    for (const char* key : {"PathFilePath", "DelimiterString", "mavrelCommandLine"}) {
        SCOPED_TRACE(key);
        RunOnMemory fresh;
        fresh.rules("+a\r\n");
        // The whole text is built here, not through settings(), so that the file can be compared
        // byte for byte after the refused run. The value is 520 characters, one more than the
        // longest accepted.
        std::string settingsText = "[GENERAL]\r\nProgressShow=0\r\n" + std::string(key) + "=" + std::string(520, 'x') + "\r\n";
        fresh.platform.addFile("C:\\app\\mavrelScan.ini", settingsText);
        fresh.oldPathList("old\r\n");
        EXPECT_EQ(fresh.runToEnd(), 4);
        ASSERT_EQ(fresh.platform.boxes.size(), 1u);
        EXPECT_NE(fresh.platform.boxes[0].text.find(key), std::string::npos);
        EXPECT_EQ(fresh.platform.fileText("C:\\app\\mavrelScan.ini"), settingsText);
        EXPECT_EQ(fresh.pathList(), "old\r\n");
    }
}

TEST_F(SettingsTest, ATextSettingOfExactlyTheLongestLengthIsUsed) {
    rules("+a\r\n");
    // The folder part "C:\app\data\" has 12 characters, so 507 more make exactly 519.
    std::string longest = "C:\\app\\data\\" + std::string(519 - 12, 'p');
    settings("ProgressShow=0\r\nPathFilePath=" + longest + "\r\n");
    EXPECT_EQ(runToEnd(), 0);
    EXPECT_EQ(platform.fileText(longest), "a\r\n");
}

}  // namespace
