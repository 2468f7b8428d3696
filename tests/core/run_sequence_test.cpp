// Tests of the run sequence: start checks, rule text, settings, and how a process ends.
#include <gtest/gtest.h>

#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "scanner/core/hand_off.h"
#include "tests/core/run_fixture.h"

namespace {

using ::testing::ElementsAre;
using Lines = std::vector<std::string>;

class RunSequenceTest : public ::testing::Test, public RunOnMemory {};

TEST_F(RunSequenceTest, MissingRuleFileShowsTheJapaneseMessageAndDoesNothingElse) {
    EXPECT_EQ(runToEnd(), 0);
    ASSERT_EQ(platform.boxes.size(), 1u);
    EXPECT_EQ(platform.boxes[0].text, missingRuleFileMessage);
    EXPECT_EQ(platform.boxes[0].caption, "(none)");
    EXPECT_EQ(platform.boxes[0].icon, MessageIcon::none);
    EXPECT_FALSE(platform.exists("C:\\app\\mavrelScan.ini"));
    EXPECT_FALSE(platform.exists("C:\\app\\data\\path"));
    EXPECT_EQ(platform.windowLookups, 0);
}

TEST_F(RunSequenceTest, MakesTheProgramFolderCurrentBeforeReadingAnything) {
    platform.addFolder("C:\\elsewhere");
    platform.setCurrentFolder("C:\\elsewhere");
    rules("+literal\r\n");
    settings("ProgressShow=0\r\n");
    EXPECT_EQ(runToEnd(), 0);
    EXPECT_THAT(platform.currentDirectoryChanges, ElementsAre("C:\\app"));
    EXPECT_THAT(pathListLines(), ElementsAre("literal"));
}

TEST_F(RunSequenceTest, ArgumentsThatCannotBeObtainedShowTheSystemErrorAndEndWithOne) {
    rules("+a\r\n");
    platform.argumentsAvailable = false;
    platform.lastErrorMessage = "Access is denied.\r\n";
    EXPECT_EQ(runToEnd(), 1);
    ASSERT_EQ(platform.boxes.size(), 1u);
    EXPECT_EQ(platform.boxes[0].text, "Access is denied.\r\n");
    EXPECT_EQ(platform.boxes[0].caption, "Error");
    EXPECT_EQ(platform.boxes[0].icon, MessageIcon::information);
    EXPECT_FALSE(platform.exists("C:\\app\\mavrelScan.ini"));
}

TEST_F(RunSequenceTest, CommandLineRuleTextIsTakenByteForByteAndTheFileIsNotRead) {
    rules("+from the file\r\n");
    settings("ProgressShow=0\r\n");
    platform.arguments = "+C:\\x \"y\"  z";
    EXPECT_EQ(runToEnd(), 0);
    EXPECT_EQ(run->ruleSource, RuleSource::CommandLine);
    EXPECT_THAT(ruleLines(), ElementsAre("+C:\\x \"y\"  z"));
    EXPECT_THAT(pathListLines(), ElementsAre("C:\\x \"y\"  z"));
}

TEST_F(RunSequenceTest, ACommandLineRuleInQuotesIsOfNoKnownKind) {
    rules("");
    settings("ProgressShow=0\r\n");
    platform.arguments = "\"+C:\\x\"";
    EXPECT_EQ(runToEnd(), 0);
    EXPECT_THAT(ruleLines(), ElementsAre("\"+C:\\x\""));
    EXPECT_EQ(pathList(), "");
}

TEST_F(RunSequenceTest, CommentAndEmptyLinesAreDropped) {
    rules("a\r\n\r\n;comment\r\nb\r\n;\r\n");
    settings("ProgressShow=0\r\n");
    runToEnd();
    EXPECT_EQ(run->ruleSource, RuleSource::RuleFile);
    EXPECT_THAT(ruleLines(), ElementsAre("a", "b"));
}

TEST_F(RunSequenceTest, CommentOnlyRulesStillHandOffWriteAndSave) {
    rules(";nothing\r\n;to do\r\n");
    settings("ProgressShow=0\r\n");
    oldPathList("C:\\gone\r\n");
    platform.openMainWindow();
    EXPECT_EQ(runToEnd(), 0);
    EXPECT_THAT(platform.postedMessages, ElementsAre(WM_CLOSE_FOR_SCAN));
    EXPECT_EQ(pathList(), "");
    EXPECT_EQ(saved("HashSize"), "9973");
}

TEST_F(RunSequenceTest, AFreshFolderEndsWithEveryKeyAtItsDefault) {
    rules("");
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

TEST_F(RunSequenceTest, PriorityStockCountDefaultsToTheMainApplicationsSetting) {
    rules("");
    settings("ProgressShow=0\r\n");
    platform.addFile("C:\\app\\data\\mavrel.ini", "[MAIN]\r\nPriorityStockCounts=25\r\n");
    runToEnd();
    EXPECT_EQ(run->settings.PriorityStockCount, 25u);
    EXPECT_EQ(saved("PriorityStockCount"), "25");
}

TEST_F(RunSequenceTest, AValueThatStartsWithNoDigitReadsAsZero) {
    rules("");
    settings("ProgressShow=0\r\nPriorityStockCount=x12\r\nProgressMax=12abc\r\n");
    runToEnd();
    EXPECT_EQ(run->settings.PriorityStockCount, 0u);
    EXPECT_EQ(run->settings.ProgressMax, 12);
    EXPECT_EQ(saved("PriorityStockCount"), "0");
}

TEST_F(RunSequenceTest, GeometryIsNeitherReadNorWrittenWithoutTheDialog) {
    rules("");
    settings("ProgressShow=1\r\nProgressDialogPosX=5\r\nProgressMax=77\r\n");
    runToEnd();
    EXPECT_EQ(run->settings.ProgressDialogPosX, 0);
    EXPECT_EQ(run->settings.ProgressDialogWidth, 0);
    EXPECT_EQ(saved("ProgressDialogPosX"), "5");
    EXPECT_EQ(saved("ProgressDialogWidth"), "(absent)");
    EXPECT_EQ(saved("ProgressMax"), "77");
}

TEST_F(RunSequenceTest, CountsBelowOneFallBackToTheirDefaultsAndSaySo) {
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

TEST_F(RunSequenceTest, AHashSizeWhoseBucketsCannotBeHadFallsBackToTheDefault) {
    rules("");
    settings("ProgressShow=0\r\nHashSize=2000000000\r\n");
    EXPECT_EQ(runToEnd(), 0);
    EXPECT_EQ(run->pathSet.bucketCount, 9973u);
    EXPECT_THAT(platform.debugLines,
                ::testing::Contains("mavrelScan: HashSize 2000000000 cannot be had; 9973 is used instead.\n"));
}

TEST_F(RunSequenceTest, ATextSettingLongerThanAPathIsRefusedWholeNotCut) {
    for (const char* key : {"PathFilePath", "DelimiterString", "mavrelCommandLine"}) {
        SCOPED_TRACE(key);
        RunOnMemory fresh;
        fresh.rules("+a\r\n");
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

TEST_F(RunSequenceTest, ATextSettingOfExactlyTheLongestLengthIsUsed) {
    rules("+a\r\n");
    std::string longest = "C:\\app\\data\\" + std::string(519 - 12, 'p');
    settings("ProgressShow=0\r\nPathFilePath=" + longest + "\r\n");
    EXPECT_EQ(runToEnd(), 0);
    EXPECT_EQ(platform.fileText(longest), "a\r\n");
}

TEST_F(RunSequenceTest, AProgramFolderTooLongForItsFilesIsRefused) {
    platform.programFolderPath = "C:\\" + std::string(510, 'f');
    platform.addFolder(platform.programFolderPath);
    EXPECT_EQ(runToEnd(), 4);
    ASSERT_EQ(platform.boxes.size(), 1u);
    EXPECT_EQ(platform.windowLookups, 0);
}

TEST_F(RunSequenceTest, AProgramFolderTheCodePageCannotSpellIsRefusedWithItsOwnMessage) {
    rules("+a\r\n");
    oldPathList("old\r\n");
    platform.programFolderInCodePage = false;
    EXPECT_EQ(runToEnd(), 4);
    ASSERT_EQ(platform.boxes.size(), 1u);
    EXPECT_NE(platform.boxes[0].text.find("cannot be written in the system's ANSI code page"), std::string::npos);
    EXPECT_EQ(platform.boxes[0].icon, MessageIcon::error);
    EXPECT_EQ(platform.windowLookups, 0);
    EXPECT_EQ(platform.currentDirectoryChanges, std::vector<std::string>());
    EXPECT_EQ(pathList(), "old\r\n");
}

// The progress dialog as the run sees it: a display that scans and reports how it ended.
struct ScriptedDialog {
    static DialogReport report;
    static int shown;
    static DialogReport run(ScanRun& scanRun) {
        ++shown;
        if (report.outcome == DialogOutcome::notShown) return report;
        runScan(scanRun);
        if (report.outcome == DialogOutcome::cancelled) endCancelledRun(scanRun, report);
        return report;
    }
};
DialogReport ScriptedDialog::report;
int ScriptedDialog::shown = 0;

class DialogReportTest : public RunSequenceTest {
protected:
    void SetUp() override {
        ScriptedDialog::shown = 0;
        run->displays.runScanInDialog = ScriptedDialog::run;
        rules("+new\r\n");
        settings("ProgressMax=5\r\n");
        oldPathList("old\r\n");
        platform.addFile("C:\\app\\old");
        platform.openMainWindow();
    }
};

TEST_F(DialogReportTest, ACompletedDialogGivesItsRectangleAndItsCountToTheSavedSettings) {
    ScriptedDialog::report = DialogReport{DialogOutcome::completed, DialogRect{11, 22, 333, 44}, 7};
    EXPECT_EQ(runToEnd(), 0);
    EXPECT_EQ(ScriptedDialog::shown, 1);
    EXPECT_THAT(pathListLines(), ElementsAre("old", "new"));
    EXPECT_EQ(saved("ProgressMax"), "7");
    EXPECT_EQ(saved("ProgressDialogPosX"), "11");
    EXPECT_EQ(saved("ProgressDialogPosY"), "22");
    EXPECT_EQ(saved("ProgressDialogWidth"), "333");
    EXPECT_EQ(saved("ProgressDialogHeight"), "44");
    EXPECT_THAT(platform.startedPrograms, ElementsAre(".\\mavrel.exe"));
}

TEST_F(DialogReportTest, ADialogThatWasNotShownLeavesTheScanToRunWithoutADisplay) {
    ScriptedDialog::report = DialogReport{DialogOutcome::notShown, DialogRect{11, 22, 333, 44}, 7};
    EXPECT_EQ(runToEnd(), 0);
    EXPECT_THAT(pathListLines(), ElementsAre("old", "new"));
    EXPECT_EQ(saved("ProgressMax"), "5");
    EXPECT_EQ(saved("ProgressDialogPosX"), "400");
    EXPECT_EQ(saved("ProgressDialogWidth"), "346");
}

TEST_F(DialogReportTest, ACancelledDialogSavesItsRectangleAndEndsTheRunLeavingListAndApplication) {
    ScriptedDialog::report = DialogReport{DialogOutcome::cancelled, DialogRect{-5, 6, 300, 92}, 7};
    EXPECT_EQ(runToEnd(), 0);
    EXPECT_EQ(pathList(), "old\r\n");
    EXPECT_THAT(platform.postedMessages, ::testing::IsEmpty());
    EXPECT_THAT(platform.startedPrograms, ::testing::IsEmpty());
    EXPECT_EQ(saved("ProgressMax"), "5");
    EXPECT_EQ(saved("ProgressDialogPosX"), "-5");
    EXPECT_EQ(saved("ProgressDialogPosY"), "6");
    EXPECT_EQ(saved("ProgressDialogWidth"), "300");
    EXPECT_EQ(saved("HashSize"), "9973");
}

TEST_F(RunSequenceTest, OutOfMemoryEndsTheRunWithThreeAndKeepsTheOldList) {
    rules("C:\\tree,*\r\n");
    settings("ProgressShow=0\r\n");
    oldPathList("C:\\tree\\kept\r\n");
    for (int i = 0; i < 5000; ++i) platform.addFile("C:\\tree\\f" + std::to_string(i));
    // Half-way through the walk, the heap runs dry.
    platform.beforeFindNext = [&] {
        if (platform.calls(Call::findNext) == 2500) platform.failFrom(Call::allocate);
    };
    EXPECT_EQ(runToEnd(), 3);
    ASSERT_EQ(platform.boxes.size(), 1u);
    EXPECT_EQ(platform.boxes[0].text, "mavrelScan ran out of memory and stopped.\nThe path list was not changed.");
    EXPECT_EQ(pathList(), "C:\\tree\\kept\r\n");
    EXPECT_EQ(platform.fileText("C:\\app\\mavrelScan.ini"), "[GENERAL]\r\nProgressShow=0\r\n");
}

TEST_F(RunSequenceTest, OutOfMemoryWhileWritingRemovesTheNewFileAndRestartsTheMainApplication) {
    rules("+a\r\n+b\r\n");
    settings("ProgressShow=0\r\n");
    oldPathList("old\r\n");
    platform.openMainWindow();
    // The write block is the first allocation after the temporary file is made: that one fails.
    int allocationsAtTheFile = -1;
    platform.onCreateTemporary = [&] {
        allocationsAtTheFile = platform.calls(Call::allocate);
        platform.failNext(Call::allocate);
    };
    EXPECT_EQ(runToEnd(), 3);
    EXPECT_EQ(platform.calls(Call::allocate), allocationsAtTheFile + 1);
    EXPECT_EQ(pathList(), "old\r\n");
    EXPECT_THAT(platform.list("C:\\app\\data"), ElementsAre("path"));
    EXPECT_THAT(platform.startedPrograms, ElementsAre(".\\mavrel.exe"));
}

}  // namespace
