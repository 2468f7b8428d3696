// The progress display of the real mavrelScan.exe under Wine: the dialog's place, controls and
// layout, what it shows while it scans, CANCEL, keys that must not close it, and the title-bar
// mode.
#include <gtest/gtest.h>

#include <gmock/gmock.h>

#include <cstdio>
#include <string>
#include <vector>

#include "scanner/ui/resources/progress_dialog_ids.h"
#include "tests/e2e/scanner_folder.h"

namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Lines = std::vector<std::string>;

// Rule lines that walk one folder again and again, so that a scan lasts while a test watches.
std::string repeatedSpec(const std::string& spec, int times) {
    std::string lines;
    for (int i = 0; i < times; ++i) lines += spec + "\r\n";
    return lines;
}

RECT screenRect(HWND window) {
    RECT rect = {};
    GetWindowRect(window, &rect);
    return rect;
}

int clientWidth(HWND window) {
    RECT rect = {};
    GetClientRect(window, &rect);
    return rect.right;
}

// What the scanner's dialog shows at one moment: the bar's position before and after the text
// was read, and the text.
struct Sample {
    int barBefore;
    std::string text;
    int barAfter;
};

class ProgressEndToEnd : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder.prepare(currentTestName())); }

    // count empty files named prefix, a four-digit number and extension, in a folder below the
    // program's.
    void makeFiles(const std::string& relativeFolder, int count, const char* prefix, const char* extension) {
        ASSERT_TRUE(folder.makeFolder(relativeFolder));
        for (int i = 1; i <= count; ++i) {
            char name[64];
            std::snprintf(name, sizeof name, "%s%04d.%s", prefix, i, extension);
            ASSERT_TRUE(folder.write(relativeFolder + "\\" + name, ""));
        }
    }

    HWND openedDialog(const ui::Process& scanner) {
        HWND dialog = nullptr;
        EXPECT_TRUE(ui::waitForWindow(scanner.id, "#32770", ui::defaultTimeoutMs, dialog));
        return dialog;
    }

    // Waits until the scan has started: its first shown tick is in the status text.
    static int scanStarted(HWND dialog) {
        HWND status = GetDlgItem(dialog, IDC_STATUS_TEXT);
        return ui::waitUntil([&] { return ui::windowText(status).empty() ? 0 : 1; });
    }

    static int barPosition(HWND dialog) {
        ui::ProgressState state;
        if (!ui::readProgress(GetDlgItem(dialog, IDC_PROGRESS_BAR), state)) return -1;
        return state.position;
    }

    int finish(ui::Process& scanner) {
        DWORD exitCode = 99;
        EXPECT_TRUE(ui::waitForExit(scanner, scannerTimeoutMs, exitCode));
        return int(exitCode);
    }

    ScannerFolder folder;
};

TEST_F(ProgressEndToEnd, TheDialogOpensWhereItWasLeftAndCancelEndsTheRunLeavingEverythingAlone) {
    makeFiles("tree", 1000, "f", "txt");
    folder.rules(repeatedSpec(".\\tree,*.txt", 60));
    folder.settings(
        "ProgressDialogPosX=120\r\nProgressDialogPosY=90\r\nProgressDialogWidth=420\r\nProgressDialogHeight=100\r\n"
        "ProgressMax=70000\r\nPriorityStockCount=0\r\n");
    const std::string oldList = "C:\\old\\one\r\nC:\\old\\two\r\n";
    folder.write("data\\path", oldList);
    ASSERT_TRUE(folder.startStandIn());

    ui::Process& scanner = folder.start();
    HWND dialog = openedDialog(scanner);
    ASSERT_NE(dialog, nullptr);
    ui::WindowFrame frame;
    ASSERT_TRUE(ui::readWindowFrame(dialog, frame));
    EXPECT_EQ(frame.rect.left, 120);
    EXPECT_EQ(frame.rect.top, 90);
    EXPECT_EQ(frame.rect.right - frame.rect.left, 420);
    EXPECT_EQ(frame.rect.bottom - frame.rect.top, 100);
    EXPECT_TRUE(frame.topmost);
    EXPECT_EQ(frame.style & WS_CAPTION, 0u);
    EXPECT_NE(frame.style & WS_THICKFRAME, 0u);
    EXPECT_NE(frame.exStyle & WS_EX_TOOLWINDOW, 0u);
    EXPECT_EQ(ui::windowText(GetDlgItem(dialog, IDC_CANCEL_BUTTON)), "CANCEL");
    ui::ProgressState bar;
    ASSERT_TRUE(ui::readProgress(GetDlgItem(dialog, IDC_PROGRESS_BAR), bar));
    // The bar's range holds the low 16 bits of ProgressMax.
    EXPECT_EQ(bar.low, 0);
    EXPECT_EQ(bar.high, 70000 & 0xFFFF);
    EXPECT_EQ(bar.step, 8);

    ASSERT_TRUE(scanStarted(dialog));
    // Moved during the scan; CANCEL stores where it is now.
    ASSERT_TRUE(SetWindowPos(dialog, nullptr, 200, 150, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE));
    DWORD pressed = GetTickCount();
    ASSERT_TRUE(ui::pressButton(dialog, IDC_CANCEL_BUTTON));
    EXPECT_EQ(finish(scanner), 0);
    DWORD answered = GetTickCount() - pressed;
    std::printf("CANCEL during a tree scan: the process ended %lu ms after the click was posted.\n",
                static_cast<unsigned long>(answered));
    RecordProperty("cancel_ms", int(answered));

    EXPECT_EQ(folder.pathList(), oldList);
    EXPECT_TRUE(ScannerFolder::standInRunning());
    Lines log = folder.standInLog();
    EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string& line) { return line.rfind("start ", 0) == 0; }), 1);
    EXPECT_THAT(log, ::testing::Not(Contains(::testing::StartsWith("close-request"))));
    EXPECT_EQ(folder.saved("ProgressDialogPosX"), "200");
    EXPECT_EQ(folder.saved("ProgressDialogPosY"), "150");
    EXPECT_EQ(folder.saved("ProgressDialogWidth"), "420");
    EXPECT_EQ(folder.saved("ProgressDialogHeight"), "100");
    EXPECT_EQ(folder.saved("ProgressMax"), "70000");
    EXPECT_EQ(folder.saved("mavrelCommandLine"), ".\\mavrel.exe");
}

// Every file of the first folder matches three patterns, so it ticks three times. It is walked
// ten times (the ticks stay within the bar's range), and between those walks and after the last
// the second folder, which matches nothing, keeps the walk going while the dialog holds a shown
// tick: in the middle of the scan, and at its end the final state.
TEST_F(ProgressEndToEnd, StatusTextAndBarFollowTheTicksAndACompletedScanLearnsItsTickCount) {
    const int files = 2000, walks = 10;
    const int ticksPerWalk = 3 * files, ticks = walks * ticksPerWalk;
    makeFiles("tree\\match", files, "f", "txt");
    makeFiles("tree\\tail", 2000, "t", "dat");
    std::string rules;
    for (int walk = 0; walk < walks; ++walk) rules += ".\\tree\\match,*.txt,f*,*\r\n" + repeatedSpec(".\\tree\\tail,*.none", 3);
    folder.rules(rules + repeatedSpec(".\\tree\\tail,*.none", 40));
    folder.settings("ProgressMax=65535\r\nPriorityStockCount=0\r\n");

    ui::Process& scanner = folder.start();
    HWND dialog = openedDialog(scanner);
    ASSERT_NE(dialog, nullptr);
    HWND status = GetDlgItem(dialog, IDC_STATUS_TEXT);
    std::vector<Sample> samples;
    while (IsWindow(dialog)) {
        Sample sample;
        sample.barBefore = barPosition(dialog);
        sample.text = ui::windowText(status);
        sample.barAfter = barPosition(dialog);
        if (sample.barBefore >= 0 && sample.barAfter >= 0) samples.push_back(sample);
    }
    EXPECT_EQ(finish(scanner), 0);

    // The path list holds the files in the order the walk met them.
    Lines list = crlfLines(folder.pathList());
    ASSERT_EQ(list.size(), size_t(files));
    int during = 0, atEnd = 0;
    for (const Sample& sample : samples) {
        if (sample.text.empty()) {
            EXPECT_EQ(sample.barBefore, 0);
            continue;
        }
        SCOPED_TRACE(sample.text);
        int shown = 0;
        int consumed = 0;
        ASSERT_EQ(std::sscanf(sample.text.c_str(), "%d %n", &shown, &consumed), 1);
        EXPECT_EQ(shown % 8, 0);
        // Tick n of a walk is the (n + 2) / 3-th file's.
        ASSERT_GE(shown, 8);
        ASSERT_LE(shown, ticks);
        EXPECT_EQ(sample.text.substr(consumed), list[size_t((shown - 1) % ticksPerWalk / 3)]);
        // The bar stands at the count of the shown text, read just before and just after it; when
        // it has not moved meanwhile, text and bar are one shown tick's.
        EXPECT_LE(sample.barBefore, shown);
        EXPECT_GE(sample.barAfter, shown);
        EXPECT_EQ(sample.barAfter % 8, 0);
        if (sample.barBefore == sample.barAfter) {
            EXPECT_EQ(shown, sample.barBefore);
        }
        if (shown < ticks && sample.barBefore == sample.barAfter) ++during;
        if (shown == ticks && sample.barBefore == ticks && sample.barAfter == ticks) ++atEnd;
    }
    std::printf("%d samples of one shown tick during the ticks, %d at the end.\n", during, atEnd);
    EXPECT_GT(during, 0);
    EXPECT_GT(atEnd, 0);
    EXPECT_EQ(folder.saved("ProgressMax"), std::to_string(ticks));
}

// While the scan runs, the controls are there for the user, for accessibility tools and for
// hit-testing: visible, the bar found under the pointer and answering the hit test itself, so
// that only the dialog's background drags it.
TEST_F(ProgressEndToEnd, DuringTheScanTheControlsAreVisibleAndTheBarDoesNotDragTheDialog) {
    makeFiles("tree", 1000, "f", "txt");
    folder.rules(repeatedSpec(".\\tree,*.txt", 60));
    folder.settings("PriorityStockCount=0\r\n");
    ui::Process& scanner = folder.start();
    HWND dialog = openedDialog(scanner);
    ASSERT_NE(dialog, nullptr);
    HWND bar = GetDlgItem(dialog, IDC_PROGRESS_BAR);
    HWND status = GetDlgItem(dialog, IDC_STATUS_TEXT);
    ASSERT_TRUE(scanStarted(dialog));

    RECT barRect = screenRect(bar), statusRect = screenRect(status);
    POINT overBar = {(barRect.left + barRect.right) / 2, (barRect.top + barRect.bottom) / 2};
    // Between the status text and the bar lies only the dialog's background.
    POINT overBackground = {overBar.x, (statusRect.bottom + barRect.top) / 2};
    ASSERT_LT(statusRect.bottom, barRect.top);
    std::string firstText = ui::windowText(status);
    // Several looks, while the text keeps changing.
    int looks = 0;
    std::string lastText = firstText;
    while (looks < 20 || lastText == firstText) {
        SCOPED_TRACE("look " + std::to_string(looks) + " at " + lastText);
        EXPECT_TRUE(IsWindowVisible(bar));
        EXPECT_TRUE(IsWindowVisible(status));
        EXPECT_NE(GetWindowLongA(bar, GWL_STYLE) & WS_VISIBLE, 0);
        EXPECT_NE(GetWindowLongA(status, GWL_STYLE) & WS_VISIBLE, 0);
        EXPECT_EQ(WindowFromPoint(overBar), bar);
        LRESULT hit = 0;
        ASSERT_TRUE(ui::sendMessage(bar, WM_NCHITTEST, 0, MAKELPARAM(overBar.x, overBar.y), hit));
        EXPECT_EQ(hit, HTCLIENT);
        ASSERT_TRUE(ui::sendMessage(dialog, WM_NCHITTEST, 0, MAKELPARAM(overBackground.x, overBackground.y), hit));
        EXPECT_EQ(hit, HTCAPTION);
        ++looks;
        lastText = ui::windowText(status);
        ASSERT_FALSE(lastText.empty());
        ASSERT_LT(looks, 100000) << "the status text did not change";
    }
    // The scan is still under way: CANCEL ends it.
    ASSERT_TRUE(ui::pressButton(dialog, IDC_CANCEL_BUTTON));
    EXPECT_EQ(finish(scanner), 0);
    EXPECT_EQ(folder.saved("ProgressMax"), "(absent)");
}

TEST_F(ProgressEndToEnd, ResizingKeepsTheHeightAndTheControlsFollowTheWidth) {
    makeFiles("tree", 1000, "t", "dat");
    folder.rules(repeatedSpec(".\\tree,*.none", 20));
    folder.settings("ProgressDialogPosX=50\r\nProgressDialogPosY=60\r\n");
    ui::Process& scanner = folder.start();
    HWND dialog = openedDialog(scanner);
    ASSERT_NE(dialog, nullptr);
    HWND bar = GetDlgItem(dialog, IDC_PROGRESS_BAR);
    HWND status = GetDlgItem(dialog, IDC_STATUS_TEXT);
    HWND button = GetDlgItem(dialog, IDC_CANCEL_BUTTON);
    RECT before = screenRect(dialog);
    RECT barBefore = screenRect(bar), statusBefore = screenRect(status), buttonBefore = screenRect(button);

    // Dragging the bottom right corner proposes a taller and wider frame; only the width stays.
    RECT proposed = {before.left, before.top - 30, before.right + 200, before.bottom + 50};
    LRESULT ignored = 0;
    ASSERT_TRUE(ui::sendMessage(dialog, WM_SIZING, WMSZ_BOTTOMRIGHT, LPARAM(&proposed), ignored));
    EXPECT_EQ(proposed.top, before.top);
    EXPECT_EQ(proposed.bottom, before.bottom);
    EXPECT_EQ(proposed.right, before.right + 200);

    ASSERT_TRUE(SetWindowPos(dialog, nullptr, proposed.left, proposed.top, proposed.right - proposed.left,
                             proposed.bottom - proposed.top, SWP_NOZORDER | SWP_NOACTIVATE));
    RECT after = screenRect(dialog);
    EXPECT_EQ(after.bottom - after.top, before.bottom - before.top);
    int width = clientWidth(dialog);
    struct Expected {
        const char* name;
        RECT was;
        RECT now;
    };
    for (const Expected& control : {Expected{"status text", statusBefore, screenRect(status)},
                                    Expected{"progress bar", barBefore, screenRect(bar)}}) {
        SCOPED_TRACE(control.name);
        EXPECT_EQ(control.now.right - control.now.left, width - 24);
        EXPECT_EQ(control.now.bottom - control.now.top, control.was.bottom - control.was.top);
        EXPECT_EQ(control.now.left, control.was.left);
        EXPECT_EQ(control.now.top, control.was.top);
    }
    RECT buttonNow = screenRect(button);
    int buttonWidth = buttonBefore.right - buttonBefore.left;
    EXPECT_EQ(buttonNow.left, after.left + width / 2 - buttonWidth / 2);
    EXPECT_EQ(buttonNow.top, buttonBefore.top);
    EXPECT_EQ(buttonNow.right - buttonNow.left, buttonWidth);
    EXPECT_EQ(buttonNow.bottom - buttonNow.top, buttonBefore.bottom - buttonBefore.top);

    // The client area drags the dialog like a caption; the frame still sizes it.
    LRESULT hit = 0;
    ASSERT_TRUE(ui::sendMessage(dialog, WM_NCHITTEST, 0, MAKELPARAM(statusBefore.left - 3, statusBefore.top - 3), hit));
    EXPECT_EQ(hit, HTCAPTION);
    ASSERT_TRUE(ui::sendMessage(dialog, WM_NCHITTEST, 0, MAKELPARAM(after.right - 1, (after.top + after.bottom) / 2), hit));
    EXPECT_EQ(hit, HTRIGHT);

    EXPECT_EQ(finish(scanner), 0);
    EXPECT_EQ(folder.saved("ProgressDialogWidth"), std::to_string(after.right - after.left));
    EXPECT_EQ(folder.saved("ProgressDialogHeight"), std::to_string(after.bottom - after.top));
}

TEST_F(ProgressEndToEnd, EscapeAndTheCloseCommandLeaveTheDialogOpen) {
    makeFiles("tree", 200, "f", "txt");
    folder.rules(".\\tree,*.txt\r\n" + repeatedSpec(".\\tree,*.none", 20));
    folder.settings("PriorityStockCount=0\r\n");
    ui::Process& scanner = folder.start();
    HWND dialog = openedDialog(scanner);
    ASSERT_NE(dialog, nullptr);
    HWND button = GetDlgItem(dialog, IDC_CANCEL_BUTTON);
    // Posted while the dialog waits for its timer, they come before the scan starts.
    ui::postMessage(button, WM_KEYDOWN, VK_ESCAPE, 0x00010001);
    ui::postMessage(button, WM_KEYUP, VK_ESCAPE, 0xC0010001);
    ui::postMessage(dialog, WM_COMMAND, IDCANCEL, 0);
    ui::postMessage(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
    ui::postMessage(dialog, WM_CLOSE, 0, 0);
    ASSERT_TRUE(scanStarted(dialog));
    EXPECT_TRUE(IsWindow(dialog));

    EXPECT_EQ(finish(scanner), 0);
    // The scan ran to its end in the dialog: its ticks are learnt, its results written.
    EXPECT_EQ(folder.saved("ProgressMax"), "200");
    EXPECT_EQ(crlfLines(folder.pathList()).size(), 200u);
}

TEST_F(ProgressEndToEnd, TitleModeShowsEveryEighthMatchInTheMainApplicationsTitle) {
    makeFiles("tree", 20, "f", "txt");
    folder.rules(".\\tree,*.txt\r\n");
    folder.settings("ProgressShow=1\r\nPriorityStockCount=0\r\nProgressMax=33\r\n");
    ASSERT_TRUE(folder.startStandIn());
    ScanResult result = folder.run();
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 0u);

    Lines list = crlfLines(folder.pathList());
    ASSERT_EQ(list.size(), 20u);
    Lines titles;
    for (const std::string& line : folder.standInLog()) {
        if (line.rfind("title ", 0) == 0) titles.push_back(line.substr(6));
    }
    EXPECT_THAT(titles, ElementsAre("8 " + list[7], "16 " + list[15]));
    EXPECT_EQ(folder.saved("ProgressMax"), "33");
}

// The titles a scan writes are some of the shown ticks' texts, in their order, the last shown
// tick's among them at the end: a title is written at most once a frame, and what is due when
// the scan ends is written before the main application is asked to close.
class TitleFrames : public ProgressEndToEnd, public ::testing::WithParamInterface<int> {};

TEST_P(TitleFrames, TheTitlesAreAnIncreasingSubsequenceOfTheShownTicksEndingWithTheLast) {
    const int updatePer = GetParam();
    const int files = 2000, walks = 20, ticks = files * walks;
    makeFiles("tree", files, "f", "txt");
    folder.rules(repeatedSpec(".\\tree,*.txt", walks));
    folder.settings("ProgressShow=1\r\nPriorityStockCount=0\r\nProgressUpdatePer=" + std::to_string(updatePer) + "\r\n");
    ASSERT_TRUE(folder.startStandIn());
    ScanResult result = folder.run();
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 0u);

    // Every walk meets the files in the order of the list.
    Lines list = crlfLines(folder.pathList());
    ASSERT_EQ(list.size(), size_t(files));
    std::vector<int> counts;
    for (const std::string& line : folder.standInLog()) {
        if (line.rfind("title ", 0) != 0) continue;
        SCOPED_TRACE(line);
        int count = 0, consumed = 0;
        ASSERT_EQ(std::sscanf(line.c_str() + 6, "%d %n", &count, &consumed), 1);
        ASSERT_GE(count, updatePer);
        ASSERT_LE(count, ticks);
        EXPECT_EQ(count % updatePer, 0);
        EXPECT_EQ(line.substr(6 + consumed), list[size_t((count - 1) % files)]);
        if (!counts.empty()) {
            EXPECT_GT(count, counts.back());
        }
        counts.push_back(count);
    }
    ASSERT_FALSE(counts.empty());
    EXPECT_EQ(counts.back(), ticks / updatePer * updatePer);
    std::printf("ProgressUpdatePer %d: %zu titles of %d shown ticks reached the main application.\n", updatePer,
                counts.size(), ticks / updatePer);
}

INSTANTIATE_TEST_SUITE_P(UpdatePer, TitleFrames, ::testing::Values(8, 7),
                         [](const auto& row) { return "Every" + std::to_string(row.param) + "th"; });

TEST_F(ProgressEndToEnd, TitleModeWithoutMainApplicationScansAndShowsNothing) {
    makeFiles("tree", 300, "f", "txt");
    folder.rules(".\\tree,*.txt\r\n");
    folder.settings("ProgressShow=1\r\nPriorityStockCount=0\r\n");
    ui::Process& scanner = folder.start();
    int windowsSeen = 0;
    DWORD exitCode = 99;
    ASSERT_TRUE(ui::waitUntil([&] {
        for (HWND window : ui::topLevelWindows(scanner.id, nullptr)) {
            if (IsWindowVisible(window)) ++windowsSeen;
        }
        return ui::waitForExit(scanner, 0, exitCode);
    }, scannerTimeoutMs));
    EXPECT_EQ(exitCode, 0u);
    EXPECT_EQ(windowsSeen, 0);
    EXPECT_EQ(crlfLines(folder.pathList()).size(), 300u);
    EXPECT_EQ(folder.saved("ProgressMax"), "(absent)");
}

}  // namespace
