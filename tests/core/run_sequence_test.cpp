// Tests of the run sequence: start checks, rule text, the dialog's report, and how a process ends.
#include <gtest/gtest.h>

#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "scanner/core/hand_off.h"
#include "tests/core/run_fixture.h"

namespace {

using ::testing::ElementsAre;
using Lines = std::vector<std::string>;

// Runs the whole scanner on the in-memory platform and checks what it leaves behind: exit code,
// message boxes, path list, settings file, posted messages and started programs. A test first lays
// out its files and scripts its failures on the platform, then calls runToEnd once, and reads the
// results back through the helpers of RunOnMemory. The order matters, because the run takes rules,
// settings and old list from the platform as it goes. Many tests turn the progress display off
// with ProgressShow=0; DialogReportTest leaves it on and puts ScriptedDialog in its place. Where
// the order of steps inside a run matters, hooks on the platform take copies at that moment.
class RunSequenceTest : public ::testing::Test, public RunOnMemory {};

// The exit code is 0 here as after a full run, so only the message box tells the user that nothing
// was done.
TEST_F(RunSequenceTest, MissingRuleFileShowsTheJapaneseMessageAndDoesNothingElse) {
    EXPECT_EQ(runToEnd(), 0);
    ASSERT_EQ(platform.boxes.size(), 1u);
    EXPECT_EQ(platform.boxes[0].text, missingRuleFileMessage);
    EXPECT_EQ(platform.boxes[0].caption, "(none)");
    EXPECT_EQ(platform.boxes[0].icon, MessageIcon::none);
    EXPECT_FALSE(platform.exists("C:\\app\\mavrelScan.ini"));
    EXPECT_FALSE(platform.exists("C:\\app\\data\\path"));
    // No lookup of the main window means that the run ended before it turned to the main
    // application.
    EXPECT_EQ(platform.windowLookups, 0);
}

// Only C:\app holds a rule file and a settings file. The entry "literal" in the list therefore
// shows that the change of folder came first: relative names looked up from C:\elsewhere would
// have found neither file.
TEST_F(RunSequenceTest, MakesTheProgramFolderCurrentBeforeReadingAnything) {
    platform.addFolder("C:\\elsewhere");
    platform.setCurrentFolder("C:\\elsewhere");
    rules("+literal\r\n");
    settings("ProgressShow=0\r\n");
    EXPECT_EQ(runToEnd(), 0);
    EXPECT_THAT(platform.currentDirectoryChanges, ElementsAre("C:\\app"));
    EXPECT_THAT(pathListLines(), ElementsAre("literal"));
}

// A rule file is present, so the run gets past the check for it and the failure can only come from
// the arguments. The text of the box is the system's own, line end included.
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

// The argument text is not split at blanks and its quotes are not removed: it becomes one rule
// line. Only the leading plus sign, which marks a literal entry, is missing from the list, and
// both blanks before z survive.
TEST_F(RunSequenceTest, CommandLineRuleTextIsTakenByteForByteAndTheFileIsNotRead) {
    rules("+from the file\r\n");
    settings("ProgressShow=0\r\n");
    platform.arguments = "+C:\\x \"y\"  z";
    EXPECT_EQ(runToEnd(), 0);
    EXPECT_EQ(run->ruleSource, RuleSource::CommandLine);
    EXPECT_THAT(ruleLines(), ElementsAre("+C:\\x \"y\"  z"));
    EXPECT_THAT(pathListLines(), ElementsAre("C:\\x \"y\"  z"));
}

// The first character decides the kind of a line, and here it is the quote, not the plus sign
// behind it. The line is kept among the rule lines but adds no entry, so the list is written
// empty.
TEST_F(RunSequenceTest, ACommandLineRuleInQuotesIsOfNoKnownKind) {
    rules("");
    settings("ProgressShow=0\r\n");
    platform.arguments = "\"+C:\\x\"";
    EXPECT_EQ(runToEnd(), 0);
    EXPECT_THAT(ruleLines(), ElementsAre("\"+C:\\x\""));
    EXPECT_EQ(pathList(), "");
}

// Five lines go in and two stay: the empty line, the comment and the lone semicolon are dropped.
// No rule kind is checked at this stage, so "a" and "b" remain although they select nothing.
TEST_F(RunSequenceTest, CommentAndEmptyLinesAreDropped) {
    rules("a\r\n\r\n;comment\r\nb\r\n;\r\n");
    settings("ProgressShow=0\r\n");
    runToEnd();
    EXPECT_EQ(run->ruleSource, RuleSource::RuleFile);
    EXPECT_THAT(ruleLines(), ElementsAre("a", "b"));
}

// Line feeds alone separate rules as well as CR LF pairs do, but the list is written with CR LF
// whatever the rule file used.
TEST_F(RunSequenceTest, RulesWithBareLineFeedsAreTheLinesTheUserWrote) {
    rules("; saved on the Unix side\n+C:\\a\n\n+C:\\b\n");
    settings("ProgressShow=0\r\n");
    EXPECT_EQ(runToEnd(), 0);
    EXPECT_THAT(ruleLines(), ElementsAre("+C:\\a", "+C:\\b"));
    EXPECT_EQ(pathList(), "C:\\a\r\nC:\\b\r\n");
}

// An unreadable rule file must not pass for an empty one, since a run with no rules goes through
// and replaces the list (see CommentOnlyRulesStillHandOffWriteAndSave). The refusal has to come
// before the main application is asked to close and before a temporary file is made.
TEST_F(RunSequenceTest, ARuleFileThatIsThereButCannotBeReadRefusesTheRunAndChangesNothing) {
    rules("+C:\\a\r\n");
    settings("ProgressShow=0\r\n");
    oldPathList("C:\\old\r\n");
    platform.openMainWindow();
    platform.makeUnreadable("C:\\app\\ScanRule.ini");
    const std::string settingsBefore = platform.fileText("C:\\app\\mavrelScan.ini");
    EXPECT_EQ(runToEnd(), exitRuleFileUnreadable);
    ASSERT_EQ(platform.boxes.size(), 1u);
    EXPECT_EQ(platform.boxes[0].text, unreadableRuleFileMessage);
    EXPECT_EQ(platform.boxes[0].icon, MessageIcon::error);
    EXPECT_EQ(pathList(), "C:\\old\r\n");
    EXPECT_EQ(platform.fileText("C:\\app\\mavrelScan.ini"), settingsBefore);
    EXPECT_TRUE(platform.postedMessages.empty());
    EXPECT_EQ(platform.calls(Call::createTemporary), 0);
}

// The same unreadable file does no harm here, because rule text on the command line takes the
// place of the file's text.
TEST_F(RunSequenceTest, RuleTextOnTheCommandLineNeedsNoReadableRuleFile) {
    rules("+C:\\from the file\r\n");
    settings("ProgressShow=0\r\n");
    platform.makeUnreadable("C:\\app\\ScanRule.ini");
    platform.arguments = "+C:\\given";
    EXPECT_EQ(runToEnd(), 0);
    EXPECT_EQ(pathList(), "C:\\given\r\n");
}

// Having no rules left is not an error. C:\gone does not exist on the platform, so the old entry
// is dropped as well and the list ends up empty. HashSize is not in the settings given above;
// finding it afterwards proves that the settings were saved.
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

// The folder has 3 + 510 = 513 characters. With "\mavrelScan.ini" behind it the path would have
// 528, more than the 519 that the scanners allow a path.
TEST_F(RunSequenceTest, AProgramFolderTooLongForItsFilesIsRefused) {
    platform.programFolderPath = "C:\\" + std::string(510, 'f');
    platform.addFolder(platform.programFolderPath);
    EXPECT_EQ(runToEnd(), 4);
    ASSERT_EQ(platform.boxes.size(), 1u);
    EXPECT_EQ(platform.windowLookups, 0);
}

// The current directory holds at most 258 characters: a run that went on without its program
// folder as the current directory would read and write the files of the folder it was started
// in.
TEST_F(RunSequenceTest, AProgramFolderTheCurrentDirectoryCannotHoldIsRefusedAndNothingIsReadOrWritten) {
    // This folder has 3 + 100 + 1 + 100 + 1 + 100 = 305 characters: short enough for the paths of
    // its files, yet over the 258 of the current directory. So the run passes the length check and
    // fails at the change of directory.
    platform.programFolderPath = "C:\\" + std::string(100, 'p') + "\\" + std::string(100, 'q') + "\\" +
                                 std::string(100, 'r');
    platform.addFolder(platform.programFolderPath + "\\data");
    // Both folders get a rule file, so a run that wrongly went on would find rules wherever it
    // looked.
    platform.addFile(platform.programFolderPath + "\\ScanRule.ini", "+its own\r\n");
    rules("+started here\r\n");
    settings("ProgressShow=0\r\n");
    oldPathList("old\r\n");
    // The run has to start in C:\app for the checks below to mean something: relative names would
    // then reach the rules, settings and list laid out there.
    ASSERT_EQ(platform.setCurrentDirectory("C:\\app"), 1);
    EXPECT_EQ(runToEnd(), 4);
    ASSERT_EQ(platform.boxes.size(), 1u);
    EXPECT_NE(platform.boxes[0].text.find("cannot be made the current directory"), std::string::npos);
    EXPECT_NE(platform.boxes[0].text.find("too long"), std::string::npos) << "the system's reason";
    EXPECT_EQ(platform.calls(Call::openForReading), 0);
    EXPECT_EQ(platform.calls(Call::pathExists), 0);
    EXPECT_EQ(pathList(), "old\r\n");
    EXPECT_EQ(platform.fileText("C:\\app\\mavrelScan.ini"), "[GENERAL]\r\nProgressShow=0\r\n");
    EXPECT_FALSE(platform.exists(platform.programFolderPath + "\\mavrelScan.ini"));
    EXPECT_FALSE(platform.exists(platform.programFolderPath + "\\data\\path"));
}

// The run ends before the current directory is touched, unlike the refusal of a folder that is too
// long for it, where the change is tried and fails.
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

// The fixture for runs that do show a progress display. Each test sets the report first, then
// runs, and checks which parts of the report reach the settings file.
class DialogReportTest : public RunSequenceTest {
protected:
    void SetUp() override {
        // The members of ScriptedDialog are static and outlive a test, so the count starts again
        // here. The report is not reset; a test has to assign it before runToEnd.
        ScriptedDialog::shown = 0;
        displays.scanInProgressDialog = ScriptedDialog::show;
        rules("+new\r\n");
        // ProgressShow is left out on purpose: with ProgressShow=0 the run would not ask for the
        // display at all.
        settings("ProgressMax=5\r\n");
        oldPathList("old\r\n");
        // The old entry "old" names this file, relative to C:\app. Because the file exists the
        // entry is kept in the new list; in RunEndTest, where it does not, the same entry
        // disappears.
        platform.addFile("C:\\app\\old");
        platform.openMainWindow();
    }
};

// The count 7 replaces the ProgressMax=5 of the settings file. The rectangle is given as x, y,
// width and height, each saved under a key of its own.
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

// The report carries a rectangle and a count here too, with the same numbers as above, to show
// that they are ignored when the outcome is notShown. The scan still has to run, or the list would
// lack "new".
TEST_F(DialogReportTest, ADialogThatWasNotShownLeavesTheScanToRunWithoutADisplay) {
    ScriptedDialog::report = DialogReport{DialogOutcome::notShown, DialogRect{11, 22, 333, 44}, 7};
    EXPECT_EQ(runToEnd(), 0);
    EXPECT_THAT(pathListLines(), ElementsAre("old", "new"));
    EXPECT_EQ(saved("ProgressMax"), "5");
    EXPECT_EQ(saved("ProgressDialogPosX"), "400");
    EXPECT_EQ(saved("ProgressDialogWidth"), "346");
}

// A cancel keeps where the user left the dialog, but not its count: ProgressMax stays 5 and not 7.
// The position may be negative, as for a window partly off the screen, and must be saved with its
// sign.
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

TEST_F(DialogReportTest, ACancelledDialogOnAFullDiskKeepsTheOldSettingsByteForByte) {
    ScriptedDialog::report = DialogReport{DialogOutcome::cancelled, DialogRect{-5, 6, 300, 92}, 7};
    const std::string old = "[GENERAL]\r\nProgressMax=5\r\n[Mine]\r\nA=1\r\n";
    // This replaces the settings written in SetUp. The section Mine is not the scanner's, so its
    // survival shows that the file as a whole was left alone.
    platform.addFile("C:\\app\\mavrelScan.ini", old);
    // The old settings take 39 bytes, so a plain copy would fit in the 40 left free. A file that
    // also holds the rectangle and the other saved keys does not.
    platform.diskCapacity = platform.bytesOnDisk() + 40;
    EXPECT_EQ(runToEnd(), 0);
    EXPECT_EQ(platform.fileText("C:\\app\\mavrelScan.ini"), old);
    // The full listing would reveal a half-written temporary file left in the program folder.
    EXPECT_THAT(platform.list("C:\\app"), ::testing::UnorderedElementsAre("data", "ScanRule.ini", "old", "mavrelScan.ini"));
}

TEST_F(RunSequenceTest, OutOfMemoryEndsTheRunWithThreeAndKeepsTheOldList) {
    rules("C:\\tree,*\r\n");
    settings("ProgressShow=0\r\n");
    // C:\tree\kept is not among the files made below, so a list that had been rebuilt would not
    // contain it.
    oldPathList("C:\\tree\\kept\r\n");
    for (int i = 0; i < 5000; ++i) platform.addFile("C:\\tree\\f" + std::to_string(i));
    // Half-way through the walk, the heap runs dry.
    platform.beforeFindNext = [&] {
        // From this call on every allocation fails, not just one. Wherever the walk next needs
        // memory, the run has to end.
        if (platform.calls(Call::findNext) == 2500) platform.failFrom(Call::allocate);
    };
    EXPECT_EQ(runToEnd(), 3);
    ASSERT_EQ(platform.boxes.size(), 1u);
    EXPECT_EQ(platform.boxes[0].text, "mavrelScan ran out of memory and stopped.\nThe path list was not changed.");
    EXPECT_EQ(pathList(), "C:\\tree\\kept\r\n");
    EXPECT_EQ(platform.fileText("C:\\app\\mavrelScan.ini"), "[GENERAL]\r\nProgressShow=0\r\n");
}

// By the time the list is written the main application has already been asked to close. A run that
// dies here must therefore start it again, besides removing its unfinished file.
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
    // Exactly one more allocation was tried, the one that failed: cleaning up and restarting must
    // work without memory from the heap.
    EXPECT_EQ(platform.calls(Call::allocate), allocationsAtTheFile + 1);
    EXPECT_EQ(pathList(), "old\r\n");
    EXPECT_THAT(platform.list("C:\\app\\data"), ElementsAre("path"));
    EXPECT_THAT(platform.startedPrograms, ElementsAre(".\\mavrel.exe"));
}

// How the run ends around the hand-off: the exit code that tells a failed restart or a list that
// was not replaced, and the order of close, replace, restart and save.
class RunEndTest : public RunSequenceTest {
protected:
    // The settings name a restart command with an argument of its own, so a test can tell that the
    // configured text was used. A test may call rules again to replace the empty rule file.
    void SetUp() override {
        rules("");
        settings("ProgressShow=0\r\nmavrelCommandLine=.\\mavrel.exe -restarted\r\n");
    }
};

// An unattended run must tell a failed restart without waiting for a click: the list is replaced
// and the settings saved as in any run, and the exit code says that mavrel is not running.
TEST_F(RunEndTest, ARestartThatFailsIsToldOnTheDebugOutputAndEndsWithFive) {
    rules("+new\r\n");
    oldPathList("old\r\n");
    platform.openMainWindow(0);
    platform.failNext(Call::startProgram);
    EXPECT_EQ(runToEnd(), 5);
    EXPECT_THAT(platform.debugLines,
                ElementsAre("mavrelScan: mavrel could not be started again with \".\\mavrel.exe -restarted\".\n"));
    EXPECT_TRUE(platform.boxes.empty());
    EXPECT_EQ(pathList(), "new\r\n");
    EXPECT_EQ(saved("mavrelCommandLine"), ".\\mavrel.exe -restarted");
}

// Both steps fail, but the exit code can tell only one thing. The stale list gives 2, which wins
// over the 5 of the failed restart.
TEST_F(RunEndTest, AListThatWasNotReplacedOutranksAFailedRestart) {
    rules("+new\r\n");
    oldPathList("old\r\n");
    platform.openMainWindow(0);
    platform.failNext(Call::replaceFile);
    platform.failNext(Call::startProgram);
    EXPECT_EQ(runToEnd(), 2);
    EXPECT_EQ(pathList(), "old\r\n");
    EXPECT_EQ(platform.debugLines.size(), 1u);
    EXPECT_TRUE(platform.boxes.empty());
}

TEST_F(RunEndTest, TheListIsReplacedWhileTheMainApplicationIsClosedAndSettingsSavedLast) {
    rules("+new\r\n");
    oldPathList("old\r\n");
    platform.addFile("C:\\app\\mavrelScan.ini", "[GENERAL]\r\nProgressShow=0\r\n");
    platform.openMainWindow(1);
    // The final state cannot show in which order things happened, so the hooks copy the list and
    // the settings at the close message and at the restart. They must be set before runToEnd.
    std::string listAtClose, listAtRestart, settingsAtRestart;
    platform.onPostMessage = [&] { listAtClose = pathList(); };
    platform.onStartProgram = [&] {
        listAtRestart = pathList();
        settingsAtRestart = platform.fileText("C:\\app\\mavrelScan.ini");
    };
    EXPECT_EQ(runToEnd(), 0);
    EXPECT_EQ(listAtClose, "old\r\n");
    EXPECT_EQ(listAtRestart, "new\r\n");
    // At the restart the file still has its old text; HashSize appears only after it.
    EXPECT_EQ(settingsAtRestart, "[GENERAL]\r\nProgressShow=0\r\n");
    EXPECT_EQ(saved("HashSize"), "9973");
}

}  // namespace
