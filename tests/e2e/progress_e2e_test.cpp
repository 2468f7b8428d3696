// The progress display of the real mavrelScan.exe under Wine: the dialog's place, controls and
// layout, what it shows while it scans, CANCEL, keys that must not close it, and the title-bar
// mode.
#include <gtest/gtest.h>

#include <gmock/gmock.h>

#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "scanner/ui/classic_look_win32.h"
#include "scanner/ui/progress_sinks.h"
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

    // One message only: the scanning dialog takes a message sent to it at its next look at the
    // queue, and a sample of bar, text and bar must fit well inside one of its frames.
    static int barPosition(HWND dialog) {
        LRESULT position = 0;
        if (!ui::sendMessage(GetDlgItem(dialog, IDC_PROGRESS_BAR), PBM_GETPOS, 0, 0, position)) return -1;
        return int(position);
    }

    int finish(ui::Process& scanner) {
        DWORD exitCode = 99;
        EXPECT_TRUE(ui::waitForExit(scanner, scannerTimeoutMs, exitCode));
        return int(exitCode);
    }

    ScannerFolder folder;
};

// CANCEL is seen at the scan's next look at the messages, in a flat scan as in a tree scan: each
// looks once per entry it visits.
struct CancelledScan {
    const char* name;
    const char* spec;
};

void PrintTo(const CancelledScan& row, std::ostream* out) { *out << row.name; }

class CancelTheScan : public ProgressEndToEnd, public ::testing::WithParamInterface<CancelledScan> {};

TEST_P(CancelTheScan, TheDialogOpensWhereItWasLeftAndCancelEndsTheRunLeavingEverythingAlone) {
    makeFiles("tree", 1000, "f", "txt");
    folder.rules(repeatedSpec(GetParam().spec, 150));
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
    std::printf("CANCEL during a %s: the process ended %lu ms after the click was posted.\n", GetParam().name,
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

INSTANTIATE_TEST_SUITE_P(Scans, CancelTheScan,
                         ::testing::Values(CancelledScan{"TreeScan", ".\\tree,*.txt"},
                                           CancelledScan{"FlatScan", "*.\\tree,*.txt"}),
                         [](const ::testing::TestParamInfo<CancelledScan>& row) { return std::string(row.param.name); });

// Every file of the first folder matches three patterns, so it ticks three times. It is walked
// ten times (the ticks stay within the bar's range), and between those walks and after the last
// the second folder, which matches nothing, keeps the walk going while the dialog holds a shown
// tick: in the middle of the scan, and at its end the final state. The dialog moves its bar only
// when that fills other pixels: on a bar where every shown tick does, text and bar are always
// one shown tick's; on one where many share a pixel, the bar fills the pixels of the text's
// tick, never more. At the end both hold the last shown tick exactly.
struct FollowedTicks {
    const char* name;
    int files;
    int progressMax;
    bool everyShownTickMovesTheBar;
};

class FollowTheTicks : public ProgressEndToEnd, public ::testing::WithParamInterface<FollowedTicks> {};

TEST_P(FollowTheTicks, StatusTextAndBarFollowTheTicksAndACompletedScanLearnsItsTickCount) {
    const FollowedTicks& row = GetParam();
    const int files = row.files, walks = 10;
    const int ticksPerWalk = 3 * files, ticks = walks * ticksPerWalk;
    makeFiles("tree\\match", files, "f", "txt");
    makeFiles("tree\\tail", 2000, "t", "dat");
    std::string rules;
    for (int walk = 0; walk < walks; ++walk) rules += ".\\tree\\match,*.txt,f*,*\r\n" + repeatedSpec(".\\tree\\tail,*.none", 8);
    folder.rules(rules + repeatedSpec(".\\tree\\tail,*.none", 40));
    folder.settings("ProgressMax=" + std::to_string(row.progressMax) + "\r\nPriorityStockCount=0\r\n");

    ui::Process& scanner = folder.start();
    HWND dialog = openedDialog(scanner);
    ASSERT_NE(dialog, nullptr);
    HWND status = GetDlgItem(dialog, IDC_STATUS_TEXT);
    const int span = classicBarSpan(GetDlgItem(dialog, IDC_PROGRESS_BAR));
    const BarScale scale{uint16_t(row.progressMax), 8};
    ASSERT_GT(span, 0);
    // The row's bar is what it says: 8 more fill at least one more pixel, or they need not.
    EXPECT_EQ(8 * span >= row.progressMax, row.everyShownTickMovesTheBar) << span << " pixels";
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
        // The bar never runs ahead of the text: read just before it, it stands at a shown tick
        // no later than the text's.
        EXPECT_LE(sample.barBefore, shown);
        EXPECT_EQ(sample.barAfter % 8, 0);
        if (sample.barBefore == sample.barAfter) {
            // It has not moved meanwhile: it fills the pixels of the text's tick.
            EXPECT_EQ(filledPixels(scale, span, sample.barBefore), filledPixels(scale, span, shown));
            if (row.everyShownTickMovesTheBar) {
                EXPECT_EQ(sample.barBefore, shown);
            }
        }
        if (shown < ticks && sample.barBefore == sample.barAfter) ++during;
        if (shown == ticks && sample.barBefore == ticks && sample.barAfter == ticks) ++atEnd;
    }
    std::printf("%d samples of one shown tick during the ticks, %d at the end.\n", during, atEnd);
    EXPECT_GT(during, 0);
    EXPECT_GT(atEnd, 0);
    EXPECT_EQ(folder.saved("ProgressMax"), std::to_string(ticks));
}

INSTANTIATE_TEST_SUITE_P(
    Bars, FollowTheTicks,
    ::testing::Values(FollowedTicks{"EveryShownTickFillsAnotherPixel", 60, 2000, true},
                      FollowedTicks{"ManyShownTicksShareAPixel", 2000, 65535, false}),
    [](const auto& row) { return std::string(row.param.name); });

// While the scan runs, the controls are there for the user, for accessibility tools and for
// hit-testing: visible, the bar found under the pointer and answering the hit test itself, so
// that only the dialog's background drags it.
TEST_F(ProgressEndToEnd, DuringTheScanTheControlsAreVisibleAndTheBarDoesNotDragTheDialog) {
    // Long enough for twenty looks of four messages each, which the dialog takes one a look at
    // its queue; CANCEL ends it after them.
    makeFiles("tree", 1000, "f", "txt");
    folder.rules(repeatedSpec(".\\tree,*.txt", 400));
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

// Whether Wine's visual theme is on for the programs started from now on: the text value
// ThemeActive, "1" or "0", which uxtheme reads when a program loads it.
constexpr char themeKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\ThemeManager";

std::string themeActive() {
    char value[16] = {};
    DWORD size = sizeof value - 1;
    if (RegGetValueA(HKEY_CURRENT_USER, themeKey, "ThemeActive", RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS)
        return "(absent)";
    return value;
}

// Sets ThemeActive for the programs started while it lives, and puts the old value back.
class ThemeSetting {
public:
    explicit ThemeSetting(const char* active) : old_(themeActive()) { set(active); }
    ~ThemeSetting() { set(old_.c_str()); }
    ThemeSetting(const ThemeSetting&) = delete;
    ThemeSetting& operator=(const ThemeSetting&) = delete;

private:
    static void set(const char* active) {
        RegSetKeyValueA(HKEY_CURRENT_USER, themeKey, "ThemeActive", REG_SZ, active, DWORD(std::strlen(active) + 1));
    }
    std::string old_;
};

// The pixels of a window as the screen shows them, row by row.
struct ScreenShot {
    int width = 0;
    int height = 0;
    std::vector<COLORREF> pixels;

    COLORREF at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
    bool operator==(const ScreenShot& other) const {
        return width == other.width && height == other.height && pixels == other.pixels;
    }
};

ScreenShot shoot(HWND window) {
    ScreenShot shot;
    RECT rect = screenRect(window);
    shot.width = rect.right - rect.left;
    shot.height = rect.bottom - rect.top;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, shot.width, shot.height);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, shot.width, shot.height, screen, rect.left, rect.top, SRCCOPY);
    SelectObject(memory, old);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = shot.width;
    info.bmiHeader.biHeight = -shot.height;  // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    std::vector<DWORD> bits(size_t(shot.width) * size_t(shot.height));
    GetDIBits(memory, bitmap, 0, UINT(shot.height), bits.data(), &info, DIB_RGB_COLORS);
    // The DIB holds blue, green, red from the low byte up; COLORREF the other way round.
    for (DWORD bgr : bits) shot.pixels.push_back(RGB((bgr >> 16) & 0xFF, (bgr >> 8) & 0xFF, bgr & 0xFF));
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return shot;
}

// Under Wine's theme, which a new prefix has on, the dialog draws the classic controls: the
// screen shows it pixel for pixel as with the theme off, and its bar is the classic one, filled
// in the highlight colour on the dialog's face colour.
TEST_F(ProgressEndToEnd, UnderWinesThemeTheDialogIsDrawnClassic) {
    ASSERT_EQ(themeActive(), "1") << "this prefix has Wine's theme off, so the test would show nothing";
    // Eight matches fill half the bar of range 0 ... 16; then a long walk without matches holds
    // that state while the test looks.
    makeFiles("tree\\match", 8, "f", "txt");
    makeFiles("tree\\tail", 2000, "t", "dat");
    folder.rules(".\\tree\\match,*.txt\r\n" + repeatedSpec(".\\tree\\tail,*.none", 200));
    folder.settings("ProgressMax=16\r\nPriorityStockCount=0\r\nProgressDialogPosX=100\r\nProgressDialogPosY=100\r\n");

    struct Look {
        ScreenShot dialog;
        RECT bar;  // the bar's client area in the shot
    };
    auto lookHalfWay = [&](Look& look) {
        ui::Process& scanner = folder.start();
        HWND dialog = openedDialog(scanner);
        ASSERT_NE(dialog, nullptr);
        HWND status = GetDlgItem(dialog, IDC_STATUS_TEXT);
        ASSERT_TRUE(ui::waitUntil([&] { return ui::windowText(status).rfind("8 ", 0) == 0 ? 1 : 0; }));
        HWND bar = GetDlgItem(dialog, IDC_PROGRESS_BAR);
        RECT dialogRect = screenRect(dialog), client = {};
        GetClientRect(bar, &client);
        MapWindowPoints(bar, nullptr, reinterpret_cast<POINT*>(&client), 2);
        OffsetRect(&client, -dialogRect.left, -dialogRect.top);
        look.bar = client;
        // Painting follows the text: the look is taken once two shots agree and the half-filled
        // bar shows more than one colour, since a window not painted yet agrees with itself too.
        const int middle = (client.top + client.bottom) / 2;
        auto barPainted = [&](const ScreenShot& shot) {
            for (int x = client.left + 1; x < client.right; ++x)
                if (shot.at(x, middle) != shot.at(client.left, middle)) return true;
            return false;
        };
        ScreenShot last = shoot(dialog);
        ASSERT_TRUE(ui::waitUntil([&] {
            ScreenShot now = shoot(dialog);
            bool same = now == last && barPainted(now);
            last = now;
            return same ? 1 : 0;
        }));
        look.dialog = last;
        ASSERT_TRUE(ui::pressButton(dialog, IDC_CANCEL_BUTTON));
        EXPECT_EQ(finish(scanner), 0);
    };

    Look themed, classic;
    lookHalfWay(themed);
    {
        ThemeSetting off("0");
        lookHalfWay(classic);
    }
    ASSERT_EQ(themeActive(), "1");
    ASSERT_FALSE(themed.dialog.pixels.empty());
    EXPECT_TRUE(themed.dialog == classic.dialog) << "the dialog under the theme differs from the classic one";

    // The bar's middle row: the pixel left free inside its edge on either side, the filled part,
    // and the rest, in the classic bar's colours.
    const RECT& bar = themed.bar;
    const int y = (bar.top + bar.bottom) / 2;
    const int filled = filledPixels(BarScale{16, 8}, bar.right - bar.left - 2, 8);
    ASSERT_GT(filled, 0);
    const COLORREF face = GetSysColor(COLOR_BTNFACE), fill = GetSysColor(COLOR_HIGHLIGHT);
    std::vector<COLORREF> painted, classicRow;
    for (int x = bar.left; x < bar.right; ++x) {
        painted.push_back(themed.dialog.at(x, y));
        classicRow.push_back(x > bar.left && x <= bar.left + filled ? fill : face);
    }
    EXPECT_EQ(painted, classicRow);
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
    // The idle walks keep the scan, and so the status text, up long enough to be seen on a busy
    // machine: the dialog answers a read of its text only at its next look at the queue.
    folder.rules(".\\tree,*.txt\r\n" + repeatedSpec(".\\tree,*.none", 400));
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
