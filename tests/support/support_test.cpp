// Proves the test tools under Wine: the driver starts, reads, drives and ends the stand-in of the
// main application and the helper's message boxes and progress bar.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "scanner/core/hand_off.h"
#include "tests/support/current_test.h"
#include "tests/support/test_files.h"
#include "tests/support/ui_driver.h"

namespace {

// Waits until the file at path holds exactly expected; on a timeout the test sees what it held.
std::string waitForContent(const std::string& path, const std::string& expected) {
    // Declared outside the wait so that the last text read survives a timeout. The result of the
    // wait is dropped, and callers compare the returned text again.
    std::string content;
    ui::waitUntil([&] { return files::readFile(path, content) && content == expected; });
    return content;
}

// A fresh folder for each test, and the program the test starts, which ends with all that it
// started when the test ends, however the test ends.
class ProgramTest : public testing::Test {
protected:
    // The folder is named after the running test, so tests with different names do not share
    // files.
    void SetUp() override { ASSERT_TRUE(files::makeFreshFolder(currentTestName(), folder)); }

    void TearDown() override {
        // A test that failed before it started a program has nothing to end.
        if (!process.handle.get()) return;
        // Comes first and also when the program itself has already ended, because its children can
        // outlive it.
        ui::endDescendants(process.id);
        DWORD exitCode = 0;
        // A timeout of 0 just asks whether the program has ended, and a program that is still
        // running is killed.
        if (!ui::waitForExit(process, 0, exitCode)) ui::killProcess(process);
    }

    // A failed ASSERT returns from this function and not from the test that called it, so the test
    // goes on to its next step.
    void startHelper(const std::string& arguments) {
        std::string helper = files::builtProgram("ui_helper.exe");
        ASSERT_TRUE(ui::startProcess(helper, ui::commandLineFor(helper, " " + arguments), folder, process));
    }

    std::string folder;
    // Holds the process handle until the fixture goes. Windows does not give the id to another
    // process while a handle is open, so TearDown can still search by it.
    ui::Process process;
};

class StandInTest : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        // Needs the folder made by the base SetUp. The blank in the name forces tests to quote the
        // path in /log:.
        logPath = files::join(folder, "stand in.log");
    }

    void start(const std::string& exePath, const std::string& tail) {
        commandLine = ui::commandLineFor(exePath, tail);
        ASSERT_TRUE(ui::startProcess(exePath, commandLine, folder, process));
        ASSERT_TRUE(ui::waitForWindow(process.id, mainWindowClass, ui::defaultTimeoutMs, window));
    }

    std::string logPath;
    std::string commandLine;
    HWND window = nullptr;
};

TEST_F(StandInTest, LogsStartTitlesAndTheCloseRequestThenEnds) {
    // Two blanks and code page 932 bytes show that the command line arrives unchanged.
    start(files::builtProgram("mavrel.exe"), " /log:\"" + logPath + "\" /close:100  \x95\x5c\x8e\xa6");
    // The expected log grows with each step and is compared whole, so an unexpected line fails as
    // well as a missing one.
    std::string log = "start " + commandLine + "\r\nready \r\n";
    EXPECT_EQ(waitForContent(logPath, log), log);
    // The title given when a window is created does not arrive as WM_SETTEXT, which is why the log
    // has no title line for it.
    EXPECT_EQ(ui::windowText(window), "mavrel");

    const std::string title = "12 \x95\x5c\x8e\xa6 C:\\data";
    ASSERT_TRUE(ui::setWindowText(window, title));
    log += "title " + title + "\r\n";
    EXPECT_EQ(waitForContent(logPath, log), log);
    EXPECT_EQ(ui::windowText(window), title);

    ASSERT_TRUE(ui::postMessage(window, WM_CLOSE_FOR_SCAN, 0, 0));
    // Starts at a value the program does not return, so the 0 below must come from the process.
    DWORD exitCode = 99;
    ASSERT_TRUE(ui::waitForExit(process, ui::defaultTimeoutMs, exitCode));
    EXPECT_EQ(exitCode, 0u);
    log += "close-request 0 0\r\n";
    EXPECT_EQ(waitForContent(logPath, log), log);
    EXPECT_TRUE(ui::topLevelWindows(process.id, mainWindowClass).empty());
}

TEST_F(StandInTest, StaysAfterTheCloseRequestWhenToldNever) {
    start(files::builtProgram("mavrel.exe"), " /close:never /log:\"" + logPath + "\"");
    // Two different numbers show that the parameters are logged in the right order.
    ASSERT_TRUE(ui::postMessage(window, WM_CLOSE_FOR_SCAN, 7, 9));
    std::string log = "start " + commandLine + "\r\nready \r\nclose-request 7 9\r\n";
    ASSERT_EQ(waitForContent(logPath, log), log);

    // The window still answers after it has handled the request.
    ASSERT_TRUE(ui::setWindowText(window, "still here"));
    log += "title still here\r\n";
    EXPECT_EQ(waitForContent(logPath, log), log);
    EXPECT_EQ(ui::topLevelWindows(process.id, mainWindowClass).size(), 1u);

    ASSERT_TRUE(ui::killProcess(process));
    DWORD exitCode = 0;
    // Waits for 0 milliseconds, so the process must have ended by the time killProcess returned.
    ASSERT_TRUE(ui::waitForExit(process, 0, exitCode));
    EXPECT_EQ(exitCode, 1u);
}

TEST_F(StandInTest, LogsBesideItsProgramByDefault) {
    // The default log goes beside the program, so the test runs a copy in its own folder and finds
    // the log there.
    ASSERT_TRUE(files::placeProgram(files::builtProgram("mavrel.exe"), folder, "mavrel.exe"));
    std::string placed = files::join(folder, "mavrel.exe");
    start(placed, "");
    ASSERT_TRUE(ui::postMessage(window, WM_CLOSE_FOR_SCAN, 0, 0));
    DWORD exitCode = 99;
    ASSERT_TRUE(ui::waitForExit(process, ui::defaultTimeoutMs, exitCode));
    EXPECT_EQ(exitCode, 0u);

    std::string log;
    // One read is enough without waiting: the process has ended, and it closes the log after each
    // line.
    ASSERT_TRUE(files::readFile(files::join(folder, "mavrel.log"), log));
    EXPECT_EQ(log, "start \"" + placed + "\"\r\nready \r\nclose-request 0 0\r\n");
    EXPECT_EQ(files::listFolder(folder), (std::vector<std::string>{"mavrel.exe", "mavrel.log"}));
}

struct BoxCase {
    const char* name;
    std::string fields;  // what follows "box " on the helper's command line
    std::string caption;
    std::string text;
    // Follows from the flags that begin the fields: 0x23 is 3 for Yes, No and Cancel plus 0x20 for
    // the question icon, so three buttons and hasIcon 1.
    std::vector<int> buttons;
    int hasIcon;
    int press;
};

void PrintTo(const BoxCase& row, std::ostream* out) { *out << row.name; }

// Takes the parameter through the interface class, because TestWithParam would bring in
// testing::Test a second time beside ProgramTest.
class MessageBoxTest : public ProgramTest, public testing::WithParamInterface<BoxCase> {};

TEST_P(MessageBoxTest, ReadsThePartsAndPressesAButton) {
    const BoxCase& row = GetParam();
    startHelper("box " + row.fields);

    HWND box = nullptr;
    // #32770 is the window class that Windows gives its dialogs, message boxes included.
    ASSERT_TRUE(ui::waitForWindow(process.id, "#32770", ui::defaultTimeoutMs, box));
    ui::MessageBoxParts parts;
    ASSERT_TRUE(ui::readMessageBox(box, parts));
    EXPECT_EQ(parts.owner, nullptr);
    EXPECT_EQ(parts.caption, row.caption);
    EXPECT_EQ(parts.text, row.text);
    EXPECT_EQ(parts.buttons, row.buttons);
    EXPECT_EQ(parts.hasIcon, row.hasIcon);

    ASSERT_TRUE(ui::pressButton(box, row.press));
    DWORD exitCode = 0;
    ASSERT_TRUE(ui::waitForExit(process, ui::defaultTimeoutMs, exitCode));
    // The helper ends with the id of the pressed button, so IDNO comes back as 7. This proves that
    // the press reached the intended button.
    EXPECT_EQ(exitCode, static_cast<DWORD>(row.press));
}

// 0x83 0x7C (a katakana letter) has the byte of "|" second and must not end the caption.
INSTANTIATE_TEST_SUITE_P(
    Boxes, MessageBoxTest,
    testing::Values(BoxCase{"OkOnlyWithoutIcon", "0|kestrun 0.01|kestrun.exe foo.exe", "kestrun 0.01",
                            "kestrun.exe foo.exe", {IDOK}, 0, IDOK},
                    BoxCase{"NullCaptionGivesTheDefault", "0x0|text", "\x83\x47\x83\x89\x81\x5b", "text", {IDOK}, 0,
                            IDOK},
                    BoxCase{"YesNoCancelWithQuestionIcon", "0x23|\x83\x7c\x83\x8b|\x95\x5c\x8e\xa6 C:\\data",
                            "\x83\x7c\x83\x8b", "\x95\x5c\x8e\xa6 C:\\data", {IDYES, IDNO, IDCANCEL}, 1, IDNO},
                    BoxCase{"OkCancelWithErrorIcon", "0x11|caption|first line\r\nsecond line", "caption",
                            "first line\r\nsecond line", {IDOK, IDCANCEL}, 1, IDCANCEL}),
    [](const testing::TestParamInfo<BoxCase>& row) { return std::string(row.param.name); });

using ProgressWindowTest = ProgramTest;

TEST_F(ProgressWindowTest, ReadsTheBarAndTheWindowFrame) {
    // The numbers are the bar's low end, high end, step and position, as the checks below read
    // them back.
    startHelper("progress 5 205 7 42");
    HWND window = nullptr;
    ASSERT_TRUE(ui::waitForWindow(process.id, "uiHelperWindow", ui::defaultTimeoutMs, window));

    ui::WindowFrame frame;
    ASSERT_TRUE(ui::readWindowFrame(window, frame));
    EXPECT_EQ(frame.rect.left, 50);
    EXPECT_EQ(frame.rect.top, 60);
    // The right and bottom edges lie just outside the window, so the differences are its exact
    // width and height.
    EXPECT_EQ(frame.rect.right - frame.rect.left, 300);
    EXPECT_EQ(frame.rect.bottom - frame.rect.top, 100);
    // WS_CAPTION consists of two bits, so the masked style is compared for equality; a test for
    // nonzero would accept a window with just a border.
    EXPECT_EQ(frame.style & (WS_POPUP | WS_CAPTION), static_cast<DWORD>(WS_POPUP | WS_CAPTION));
    EXPECT_EQ(frame.topmost, 1);

    std::vector<ui::ControlInfo> controls = ui::childControls(window);
    // Has to stop the test on failure, since the lines below index the first control.
    ASSERT_EQ(controls.size(), 1u);
    EXPECT_EQ(controls[0].id, 100);
    EXPECT_EQ(controls[0].className, "msctls_progress32");
    EXPECT_EQ(controls[0].style & (WS_CHILD | WS_VISIBLE), static_cast<DWORD>(WS_CHILD | WS_VISIBLE));
    EXPECT_EQ(controls[0].rect.right - controls[0].rect.left, 200);
    EXPECT_EQ(controls[0].rect.bottom - controls[0].rect.top, 20);

    ui::ProgressState progress;
    ASSERT_TRUE(ui::readProgress(controls[0].window, progress));
    EXPECT_EQ(progress.position, 42);
    EXPECT_EQ(progress.low, 5);
    EXPECT_EQ(progress.high, 205);
    EXPECT_EQ(progress.step, 7);

    LRESULT stepped = 0;
    ASSERT_TRUE(ui::sendMessage(controls[0].window, PBM_STEPIT, 0, 0, stepped));
    // PBM_STEPIT answers the position before the step, so 42 comes back and the bar then stands at
    // 42 + 7 = 49.
    EXPECT_EQ(stepped, 42);
    ASSERT_TRUE(ui::readProgress(controls[0].window, progress));
    EXPECT_EQ(progress.position, 49);

    ASSERT_TRUE(ui::postMessage(window, WM_CLOSE, 0, 0));
    DWORD exitCode = 99;
    ASSERT_TRUE(ui::waitForExit(process, ui::defaultTimeoutMs, exitCode));
    EXPECT_EQ(exitCode, 0u);
}

using ProcessTreeTest = ProgramTest;

TEST_F(ProcessTreeTest, FindsAndEndsWhatAnEndedProgramStarted) {
    // The first helper starts a second one with the words after spawn and then ends itself, which
    // leaves a child whose parent is gone.
    startHelper("spawn progress 0 10 1 0");
    const ui::Process& parent = process;
    DWORD exitCode = 99;
    ASSERT_TRUE(ui::waitForExit(parent, ui::defaultTimeoutMs, exitCode));
    EXPECT_EQ(exitCode, 0u);

    std::vector<ui::ProcessEntry> children = ui::descendantProcesses(parent.id);
    // The child can still be found because Windows keeps the parent's id in the child's process
    // entry after the parent has ended.
    ASSERT_EQ(children.size(), 1u);
    EXPECT_EQ(children[0].parentId, parent.id);
    EXPECT_EQ(children[0].exeName, "ui_helper.exe");
    HWND window = nullptr;
    // Waiting for the window first gives the last check its meaning: without it, no windows could
    // also mean that the child had not opened one yet.
    EXPECT_TRUE(ui::waitForWindow(children[0].id, "uiHelperWindow", ui::defaultTimeoutMs, window));

    // The answer is the number of processes ended, here the one child.
    EXPECT_EQ(ui::endDescendants(parent.id), 1);
    EXPECT_TRUE(ui::descendantProcesses(parent.id).empty());
    EXPECT_TRUE(ui::topLevelWindows(children[0].id, nullptr).empty());
}

}  // namespace
