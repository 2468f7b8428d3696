// Which libraries the real mavrelScan.exe loads under Wine: a COMCTL32.DLL planted beside it
// must never run, while the progress dialog still shows its bar and scans.
#include <gtest/gtest.h>

#include "scanner/ui/resources/progress_dialog_ids.h"
#include "tests/e2e/scanner_folder.h"

namespace {

const char plantedMarker[] = "planted-comctl32-ran.txt";

class LibrarySearchEndToEnd : public ::testing::Test {
protected:
    // The test runs with the load order "comctl32=n,b" (see CMakeLists.txt): under it Wine looks
    // for comctl32 as Windows does for a library that is not a known system one, in the program's
    // folder first.
    void SetUp() override {
        ASSERT_TRUE(folder.prepare(currentTestName()));
        ASSERT_TRUE(files::placeProgram(files::builtProgram("planted\\COMCTL32.DLL"), folder.path(), "COMCTL32.DLL"));
    }

    ScannerFolder folder;
};

// Without this, a test that sees no marker could pass only because the planted library never
// loads anywhere: a program that imports the common controls statically does load it.
TEST_F(LibrarySearchEndToEnd, AProgramThatImportsTheCommonControlsStaticallyRunsThePlantedLibrary) {
    ASSERT_TRUE(files::placeProgram(files::builtProgram("ui_helper.exe"), folder.path(), "ui_helper.exe"));
    std::string helper = folder.at("ui_helper.exe");
    ui::Process process;
    ASSERT_TRUE(ui::startProcess(helper, ui::commandLineFor(helper, " nothing"), folder.path(), process));
    DWORD exitCode = 0;
    ASSERT_TRUE(ui::waitForExit(process, scannerTimeoutMs, exitCode));
    EXPECT_EQ(folder.read(plantedMarker), helper);
}

TEST_F(LibrarySearchEndToEnd, APlantedCommonControlsLibraryNeverRunsAndTheDialogStillScans) {
    folder.write("tree\\a.txt", "");
    folder.write("tree\\b.txt", "");
    folder.rules(".\\tree,*.txt\r\n");
    ui::Process& scanner = folder.start();
    HWND dialog = nullptr;
    ASSERT_TRUE(ui::waitForWindow(scanner.id, "#32770", ui::defaultTimeoutMs, dialog));
    HWND bar = GetDlgItem(dialog, IDC_PROGRESS_BAR);
    char className[64] = {};
    GetClassNameA(bar, className, sizeof className);
    EXPECT_STREQ(className, "msctls_progress32");
    // Only the system's progress bar answers its messages with the range the dialog set.
    ui::ProgressState state;
    ASSERT_TRUE(ui::readProgress(bar, state));
    EXPECT_EQ(state.high, 1000);
    EXPECT_EQ(state.step, 8);
    DWORD exitCode = 99;
    ASSERT_TRUE(ui::waitForExit(scanner, scannerTimeoutMs, exitCode));
    EXPECT_EQ(exitCode, 0u);
    EXPECT_EQ(folder.pathList(), ".\\tree\\a.txt\r\n.\\tree\\b.txt\r\n");
    // The scan completed inside the dialog: its count became the next bar's end.
    EXPECT_EQ(folder.saved("ProgressMax"), "2");
    EXPECT_FALSE(folder.exists(plantedMarker));
}

}  // namespace
