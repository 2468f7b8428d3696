// The scanner's run from start to exit code, with the real program under Wine: start checks, rule
// text, settings, and the hand-off to the main application.
#include <gtest/gtest.h>

#include <gmock/gmock.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "scanner/core/run_pipeline.h"
#include "scanner/core/run_sequence.h"
#include "tests/e2e/scanner_folder.h"

namespace {

using ::testing::AnyOf;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;
using Lines = std::vector<std::string>;

const std::string missingRuleFileText = missingRuleFileMessage;

class RunSequenceEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.prepare(currentTestName()));
    }

    // Starts the scanner with tail, reads the box it shows at start, presses OK and waits for
    // its end; 1 when all of that happened.
    int answerTheStartBox(ui::MessageBoxParts& parts, DWORD& exitCode, const std::string& tail = "") {
        ui::Process& scanner = folder.start(tail);
        HWND box = nullptr;
        if (!ui::waitForWindow(scanner.id, "#32770", ui::defaultTimeoutMs, box)) return 0;
        if (!ui::readMessageBox(box, parts) || !ui::pressButton(box, IDOK)) return 0;
        return ui::waitForExit(scanner, scannerTimeoutMs, exitCode);
    }

    ScannerFolder folder;
};

TEST_F(RunSequenceEndToEnd, MissingRuleFileShowsItsMessageAndChangesNothing) {
    ui::MessageBoxParts parts;
    DWORD exitCode = 99;
    ASSERT_TRUE(answerTheStartBox(parts, exitCode));
    EXPECT_EQ(parts.text, missingRuleFileText);
    // No caption of its own: the platform's default, "Error" in the user's language.
    EXPECT_EQ(parts.caption, "\x83\x47\x83\x89\x81\x5b");
    EXPECT_EQ(parts.owner, nullptr);
    EXPECT_FALSE(parts.hasIcon);
    EXPECT_THAT(parts.buttons, ElementsAre(IDOK));
    EXPECT_EQ(exitCode, 0u);
    EXPECT_FALSE(folder.exists("mavrelScan.ini"));
    EXPECT_FALSE(folder.exists("data\\path"));
}

TEST_F(RunSequenceEndToEnd, ARuleFileHeldOpenByAnotherProgramRefusesTheRunAndChangesNothing) {
    folder.rules("+C:\\new\r\n");
    folder.settings("ProgressShow=0\r\nPriorityStockCount=1\r\n");
    const std::string oldList = "C:\\old one\r\nC:\\old two\r\n";
    folder.write("data\\path", oldList);
    const std::string settingsBefore = folder.read("mavrelScan.ini");
    ASSERT_TRUE(folder.startStandIn());

    ASSERT_TRUE(files::placeProgram(files::builtProgram("file_holder.exe"), folder.path(), "file_holder.exe"));
    const std::string ruleFile = folder.at("ScanRule.ini");
    // Ended however the test ends: a holder left running would keep the rule file, and the
    // test's output, open.
    struct Holder {
        ui::Process process;
        ~Holder() {
            if (process.id) ui::killProcess(process);
        }
    } holder;
    const std::string holderExe = folder.at("file_holder.exe");
    ASSERT_TRUE(ui::startProcess(holderExe, ui::commandLineFor(holderExe, " " + ruleFile), folder.path(), holder.process));
    // Held once an open that shares everything is refused for sharing.
    ASSERT_TRUE(ui::waitUntil([&] {
        HANDLE probe = CreateFileA(ruleFile.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   nullptr, OPEN_EXISTING, 0, nullptr);
        if (probe != INVALID_HANDLE_VALUE) {
            CloseHandle(probe);
            return 0;
        }
        return int(GetLastError() == ERROR_SHARING_VIOLATION);
    }));

    ui::MessageBoxParts parts;
    DWORD exitCode = 99;
    ASSERT_TRUE(answerTheStartBox(parts, exitCode));
    EXPECT_EQ(parts.text, unreadableRuleFileMessage);
    EXPECT_EQ(parts.caption, "mavrelScan");
    EXPECT_TRUE(parts.hasIcon);
    EXPECT_EQ(exitCode, DWORD(exitRuleFileUnreadable));
    EXPECT_EQ(folder.pathList(), oldList);
    EXPECT_EQ(folder.read("mavrelScan.ini"), settingsBefore);
    EXPECT_THAT(files::listFolder(folder.at("data")), ElementsAre("path"));
    // mavrel was never asked to close.
    EXPECT_THAT(folder.standInLog(), Not(Contains(StartsWith("close-request"))));
    EXPECT_TRUE(ScannerFolder::standInRunning());
}

TEST_F(RunSequenceEndToEnd, CommandLineRuleTextIsTakenByteForByte) {
    folder.rules("+from the rule file\r\n");
    folder.settings("ProgressShow=0\r\n");
    ScanResult result = folder.run(" +C:\\x \"quoted\"  two blanks");
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 0u);
    EXPECT_EQ(folder.pathList(), "C:\\x \"quoted\"  two blanks\r\n");
}

TEST_F(RunSequenceEndToEnd, CommandLineRuleTextStillNeedsTheRuleFile) {
    folder.settings("ProgressShow=0\r\n");
    ui::MessageBoxParts parts;
    DWORD exitCode = 99;
    ASSERT_TRUE(answerTheStartBox(parts, exitCode, " +C:\\x"));
    EXPECT_EQ(parts.text, missingRuleFileText);
    EXPECT_EQ(exitCode, 0u);
    EXPECT_FALSE(folder.exists("data\\path"));
}

TEST_F(RunSequenceEndToEnd, CommentOnlyRulesStillHandOffWriteAndSave) {
    folder.rules(";only\r\n\r\n;comments\r\n");
    folder.settings("ProgressShow=0\r\n");
    folder.write("data\\path", "C:\\nowhere\\old entry\r\n");
    ASSERT_TRUE(folder.startStandIn());
    ScanResult result = folder.run();
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 0u);
    EXPECT_EQ(folder.pathList(), "");
    EXPECT_THAT(folder.standInLog(), Contains("close-request 0 0"));
    EXPECT_EQ(folder.saved("mavrelCommandLine"), ".\\mavrel.exe");
}

TEST_F(RunSequenceEndToEnd, AFreshFolderEndsWithExactlyTheListedKeys) {
    folder.rules("");
    ScanResult result = folder.run();
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 0u);
    // The dialog ran and completed an empty scan, so ProgressMax is its tick count, 0.
    EXPECT_THAT(folder.savedSettings(),
                ElementsAre("PriorityStockCount=1000", "PathFilePath=.\\data\\path", "HashSize=9973", "ProgressShow=2",
                            "ProgressUpdatePer=8", "ProgressMax=0", "DelimiterString=.\\data\\path",
                            "mavrelCommandLine=.\\mavrel.exe", "ProgressDialogPosX=400", "ProgressDialogPosY=200",
                            "ProgressDialogWidth=346", "ProgressDialogHeight=92"));
}

// How the real profile functions read the settings, one scenario a row: the keys a run saves
// afterwards tell what it read. The settings module's own cases run on the in-memory platform
// (settings_test.cpp); these hold them to Windows' profile functions under Wine.
struct SettingsScenario {
    const char* name;
    std::string settings;
    std::string appSettings;  // data\mavrel.ini; none when empty
    std::vector<std::pair<std::string, std::string>> saved;
};

void PrintTo(const SettingsScenario& row, std::ostream* out) { *out << row.name; }

class SettingsScenarios : public RunSequenceEndToEnd, public ::testing::WithParamInterface<SettingsScenario> {};

TEST_P(SettingsScenarios, TheSavedKeysShowWhatTheRunRead) {
    const SettingsScenario& row = GetParam();
    folder.rules("");
    folder.settings(row.settings);
    if (!row.appSettings.empty()) folder.write("data\\mavrel.ini", row.appSettings);
    ASSERT_TRUE(folder.run().finished);
    for (const auto& [key, value] : row.saved) EXPECT_EQ(folder.saved(key), value) << key;
}

INSTANTIATE_TEST_SUITE_P(
    Reads, SettingsScenarios,
    ::testing::Values(
        SettingsScenario{"PriorityStockCountComesFromTheMainApplicationsSettings", "ProgressShow=0\r\n",
                         "[MAIN]\r\nPriorityStockCounts=37\r\n", {{"PriorityStockCount", "37"}}},
        SettingsScenario{"PriorityStockCountWithoutAnySettingIs1000", "ProgressShow=0\r\n", "",
                         {{"PriorityStockCount", "1000"}}},
        SettingsScenario{"AValueThatStartsWithNoDigitReadsAsZero",
                         "ProgressShow=0\r\nPriorityStockCount=none\r\nHashSize=12abc\r\n", "",
                         {{"PriorityStockCount", "0"}, {"HashSize", "12"}}},
        SettingsScenario{"GeometryIsNeitherReadNorWrittenWithoutTheDialog",
                         "ProgressShow=0\r\nProgressDialogPosX=not a number\r\nProgressMax=55\r\n", "",
                         {{"ProgressDialogPosX", "not a number"},
                          {"ProgressDialogPosY", "(absent)"},
                          {"ProgressDialogWidth", "(absent)"},
                          {"ProgressMax", "55"}}}),
    [](const ::testing::TestParamInfo<SettingsScenario>& row) { return std::string(row.param.name); });

TEST_F(RunSequenceEndToEnd, TheMainApplicationIsClosedOnceAwaitedAndRestarted) {
    folder.rules("+new\r\n");
    folder.settings("ProgressShow=0\r\nmavrelCommandLine=.\\mavrel.exe /log:restart.log\r\n");
    // It takes its time to close, so the scanner must look for it more than once.
    ASSERT_TRUE(folder.startStandIn("/close:2500"));
    ScanResult result = folder.run();
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 0u);
    Lines log = folder.standInLog();
    EXPECT_EQ(std::count(log.begin(), log.end(), "close-request 0 0"), 1);
    ASSERT_TRUE(ui::waitUntil([&] { return folder.read("restart.log").find("ready") != std::string::npos; }));
    EXPECT_EQ(folder.read("restart.log"), "start .\\mavrel.exe /log:restart.log\r\nready \r\n");
    EXPECT_EQ(folder.pathList(), "new\r\n");
}

// A scheduled run and a manual one of the same folder: the second waits until the first has
// ended. Each adds its own entry behind the whole old list, so the list tells whether the second
// read what the first wrote.
TEST_F(RunSequenceEndToEnd, TwoRunsStartedTogetherTakeTurns) {
    folder.rules("");
    folder.settings("ProgressShow=0\r\n");
    folder.write("data\\path", "old\r\n");
    ASSERT_TRUE(folder.startStandIn());
    ui::Process& first = folder.start(" +a");
    ui::Process& second = folder.start(" +b");
    DWORD firstExit = 99, secondExit = 99;
    ASSERT_TRUE(ui::waitForExit(first, scannerTimeoutMs, firstExit));
    ASSERT_TRUE(ui::waitForExit(second, scannerTimeoutMs, secondExit));
    EXPECT_EQ(firstExit, 0u);
    EXPECT_EQ(secondExit, 0u);
    EXPECT_THAT(folder.pathList(), AnyOf("old\r\na\r\nb\r\n", "old\r\nb\r\na\r\n"));
    // The second close request went to the copy of mavrel that the first run started again.
    EXPECT_THAT(folder.standInLog(),
                ElementsAre(StartsWith("start "), "ready ", "close-request 0 0", "start .\\mavrel.exe", "ready ",
                            "close-request 0 0", "start .\\mavrel.exe", "ready "));
    auto runningCopies = [&] {
        int copies = 0;
        for (const ui::Process* scanner : {&first, &second}) {
            for (const ui::ProcessEntry& entry : ui::descendantProcesses(scanner->id)) {
                if (lstrcmpiA(entry.exeName.c_str(), "mavrel.exe") == 0) ++copies;
            }
        }
        return copies;
    };
    // The copy that the second run closed may still be on its way out.
    EXPECT_TRUE(ui::waitUntil([&] { return runningCopies() == 1 ? 1 : 0; })) << runningCopies() << " copies run";
}

// The run ends by itself: nothing waits for a click.
TEST_F(RunSequenceEndToEnd, AMainApplicationThatCannotBeStartedAgainIsToldByTheDebugOutputAndExitCodeFive) {
    folder.rules("+new\r\n");
    folder.settings("ProgressShow=0\r\nmavrelCommandLine=.\\no such program.exe\r\n");
    folder.write("data\\path", "old\r\n");
    ASSERT_TRUE(folder.startStandIn());
    ScanResult result = folder.runCapturingDebugOutput();
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 5u);
    EXPECT_THAT(result.debugLines, Contains("mavrelScan: mavrel could not be started again with \".\\no such "
                                            "program.exe\".\n"));
    EXPECT_EQ(folder.pathList(), "new\r\n");
    EXPECT_EQ(folder.saved("mavrelCommandLine"), ".\\no such program.exe");
    EXPECT_THAT(folder.standInLog(), Contains("close-request 0 0"));
    EXPECT_FALSE(ScannerFolder::standInRunning());
}

TEST_F(RunSequenceEndToEnd, WithoutTheMainApplicationNothingIsStarted) {
    folder.rules("+new\r\n");
    folder.settings("ProgressShow=0\r\nmavrelCommandLine=.\\mavrel.exe /log:restart.log\r\n");
    files::placeProgram(files::builtProgram("mavrel.exe"), folder.path(), "mavrel.exe");
    ui::Process& scanner = folder.start();
    DWORD exitCode = 99;
    ASSERT_TRUE(ui::waitForExit(scanner, scannerTimeoutMs, exitCode));
    EXPECT_EQ(exitCode, 0u);
    EXPECT_THAT(ui::descendantProcesses(scanner.id), IsEmpty());
    EXPECT_FALSE(folder.exists("restart.log"));
}

}  // namespace
