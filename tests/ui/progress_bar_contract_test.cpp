// The progress bar's contract: where PBM_STEPIT takes the bar, past the end of its range included,
// and that PBM_SETPOS puts it exactly there. The dialog sink tells the bar only the position that
// the due steps would have reached, so the rule it computes them by must be the control's own.
// One table, run over the bar in memory (which steps by the sink's rule) and, under Wine, over
// the real "msctls_progress32" control.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "tests/ui/memory_progress_bar.h"

#ifdef _WIN32
#include "common/windows_header.h"
#include "scanner/ui/classic_look_win32.h"
#endif

namespace {

class BarUnderTest {
public:
    virtual ~BarUnderTest() = default;
    virtual void setRange(uint16_t maximum) = 0;
    virtual void setStep(int step) = 0;
    virtual void stepIt() = 0;
    virtual void setPosition(int position) = 0;
    virtual int position() = 0;
};

class MemoryBar final : public BarUnderTest {
public:
    void setRange(uint16_t maximum) override { bar_.setRange(maximum); }
    void setStep(int step) override { bar_.setStep(step); }
    void stepIt() override { bar_.stepIt(); }
    void setPosition(int position) override { bar_.setPosition(position); }
    int position() override { return bar_.position; }

private:
    MemoryProgressBar bar_;
};

#ifdef _WIN32
// A hidden top-level bar of the program's own, with the dialog's style.
class Win32Bar final : public BarUnderTest {
public:
    Win32Bar() {
        INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_PROGRESS_CLASS};
        InitCommonControlsEx(&controls);
        bar_ = CreateWindowExA(0, PROGRESS_CLASSA, "", WS_POPUP | PBS_SMOOTH, 0, 0, 200, 20, nullptr, nullptr,
                               GetModuleHandleA(nullptr), nullptr);
    }
    ~Win32Bar() override {
        if (bar_) DestroyWindow(bar_);
    }
    bool created() const { return bar_ != nullptr; }
    void setRange(uint16_t maximum) override { SendMessageA(bar_, PBM_SETRANGE, 0, MAKELPARAM(0, maximum)); }
    void setStep(int step) override { SendMessageA(bar_, PBM_SETSTEP, WPARAM(step), 0); }
    void stepIt() override { SendMessageA(bar_, PBM_STEPIT, 0, 0); }
    void setPosition(int position) override { SendMessageA(bar_, PBM_SETPOS, WPARAM(position), 0); }
    int position() override { return int(SendMessageA(bar_, PBM_GETPOS, 0, 0)); }

private:
    HWND bar_ = nullptr;
};
#endif

struct BarMaker {
    const char* name;
    std::unique_ptr<BarUnderTest> (*make)();
};

void PrintTo(const BarMaker& maker, std::ostream* out) { *out << maker.name; }

class BarContract : public ::testing::TestWithParam<BarMaker> {
protected:
    std::unique_ptr<BarUnderTest> freshBar(uint16_t maximum, int step) {
        std::unique_ptr<BarUnderTest> bar = GetParam().make();
        bar->setRange(maximum);
        bar->setStep(step);
        return bar;
    }
};

// A bar of range 0 ... maximum and the given step, stepped from 0: its positions after steps
// skipped + 1, skipped + 2, ...
struct Stepping {
    const char* name;
    uint16_t maximum;
    int step;
    int skipped;
    std::vector<int> positions;
};

const Stepping steppings[] = {
    {"ThreeThroughTenComesBackRoundToTheEnd", 10, 3, 0, {3, 6, 9, 2, 5, 8, 1, 4, 7, 10, 3}},
    {"ReachingTheEndExactlyStaysThere", 10, 4, 0, {4, 8, 2, 6, 10, 4}},
    {"AStepOfTheWholeRange", 10, 10, 0, {10, 0, 10, 0}},
    {"AStepLongerThanTheRange", 10, 11, 0, {1, 2, 3}},
    {"AStepOfTwoRangesAndAHalf", 10, 25, 0, {5, 0, 5}},
    {"AStepOfTwoWholeRanges", 10, 20, 0, {0, 0}},
    {"TheEmptyRangeStaysAtZero", 0, 8, 0, {0, 0, 0}},
    {"ARangeOfOneByOne", 1, 1, 0, {1, 0, 1}},
    {"ARangeOfOneByEight", 1, 8, 0, {0, 0}},
    {"TheDefaultBarPastItsEnd", 1000, 8, 124, {1000, 8, 16}},
    {"EveryMatchShownPastTheEnd", 1000, 1, 998, {999, 1000, 1, 2}},
    {"TheLowBitsOf70000PastTheEnd", 4464, 8, 557, {4464, 8}},
    {"TheWholeSixteenBitsPastTheEnd", 65535, 8, 8190, {65528, 1, 9}},
    {"AStepOfTheWholeSixteenBits", 65535, 65535, 0, {65535, 0, 65535}},
    {"AStepBeyondSixteenBits", 65535, 100000, 0, {34465, 3395}},
};

TEST_P(BarContract, StepItGoesOnByTheStepAndPastTheEndRoundFromTheStart) {
    for (const Stepping& row : steppings) {
        SCOPED_TRACE(row.name);
        std::unique_ptr<BarUnderTest> bar = freshBar(row.maximum, row.step);
        for (int i = 0; i < row.skipped; ++i) bar->stepIt();
        std::vector<int> positions;
        for (size_t i = 0; i < row.positions.size(); ++i) {
            bar->stepIt();
            positions.push_back(bar->position());
        }
        EXPECT_EQ(positions, row.positions);
    }
}

TEST_P(BarContract, SetPosPutsTheBarWhereTheStepsWouldHaveTakenIt) {
    for (const Stepping& row : steppings) {
        SCOPED_TRACE(row.name);
        for (size_t i = 0; i < row.positions.size(); ++i) {
            std::unique_ptr<BarUnderTest> bar = freshBar(row.maximum, row.step);
            bar->setPosition(row.positions[i]);
            EXPECT_EQ(bar->position(), row.positions[i]);
        }
    }
}

TEST_P(BarContract, SetPosOutsideTheRangeStopsAtItsNearerEnd) {
    struct Row {
        uint16_t maximum;
        int wanted;
        int position;
    };
    for (Row row : {Row{10, -1, 0}, Row{10, 11, 10}, Row{10, 70000, 10}, Row{0, 5, 0}, Row{65535, 65536, 65535}}) {
        SCOPED_TRACE("range 0 ... " + std::to_string(row.maximum) + ", position " + std::to_string(row.wanted));
        std::unique_ptr<BarUnderTest> bar = freshBar(row.maximum, 8);
        bar->setPosition(row.wanted);
        EXPECT_EQ(bar->position(), row.position);
    }
}

std::string barName(const ::testing::TestParamInfo<BarMaker>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Memory, BarContract,
                         ::testing::Values(BarMaker{"InMemory", [] { return std::unique_ptr<BarUnderTest>(new MemoryBar); }}),
                         barName);

#ifdef _WIN32
std::unique_ptr<BarUnderTest> makeWin32Bar() {
    auto bar = std::make_unique<Win32Bar>();
    EXPECT_TRUE(bar->created()) << "the progress bar control could not be created";
    return bar;
}

INSTANTIATE_TEST_SUITE_P(Win32, BarContract, ::testing::Values(BarMaker{"Win32", makeWin32Bar}), barName);

// A bar of the dialog's style, as the dialog makes it: out of the theme when classic.
struct PaintedBar {
    PaintedBar(int width, bool classic) {
        INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_PROGRESS_CLASS};
        InitCommonControlsEx(&controls);
        window = CreateWindowExA(0, PROGRESS_CLASSA, "", WS_POPUP | PBS_SMOOTH, 0, 0, width, 21, nullptr, nullptr,
                                 GetModuleHandleA(nullptr), nullptr);
        if (window && classic) madeClassic = useClassicLook(window);
    }
    ~PaintedBar() {
        if (window) DestroyWindow(window);
    }
    // The colours across the middle row of the client area, as the bar paints itself.
    std::vector<COLORREF> middleRow() const {
        RECT client;
        GetClientRect(window, &client);
        HDC screen = GetDC(nullptr);
        HDC memory = CreateCompatibleDC(screen);
        HBITMAP bitmap = CreateCompatibleBitmap(screen, client.right, client.bottom);
        HGDIOBJ old = SelectObject(memory, bitmap);
        SendMessageA(window, WM_PRINTCLIENT, WPARAM(memory), PRF_CLIENT | PRF_ERASEBKGND);
        std::vector<COLORREF> row;
        for (int x = 0; x < client.right; ++x) row.push_back(GetPixel(memory, x, client.bottom / 2));
        SelectObject(memory, old);
        DeleteObject(bitmap);
        DeleteDC(memory);
        ReleaseDC(nullptr, screen);
        return row;
    }

    HWND window = nullptr;
    int madeClassic = 0;
};

// The dialog tells the bar a new position only when it would fill other pixels, and counts the
// pixels by filledPixels over classicBarSpan: the count must be the control's own, or the bar
// would lag behind the text by a pixel.
TEST(ClassicBar, FillsThePixelsThatTheDialogCountsOn) {
    struct Row {
        int width;
        uint16_t maximum;
        std::vector<int> positions;
    };
    const Row rows[] = {
        {322, 1000, {0, 1, 2, 4, 5, 8, 499, 500, 501, 998, 999, 1000}},
        {322, 65535, {0, 100, 102, 103, 104, 105, 32768, 65534, 65535}},
        {97, 7, {0, 1, 2, 3, 4, 5, 6, 7}},
        {1000, 3, {0, 1, 2, 3}},
    };
    for (const Row& row : rows) {
        PaintedBar bar(row.width, true);
        ASSERT_NE(bar.window, nullptr);
        ASSERT_TRUE(bar.madeClassic);
        SendMessageA(bar.window, PBM_SETRANGE, 0, MAKELPARAM(0, row.maximum));
        COLORREF fill = GetSysColor(COLOR_HIGHLIGHT);
        for (int position : row.positions) {
            SCOPED_TRACE("width " + std::to_string(row.width) + ", range 0 ... " + std::to_string(row.maximum) +
                         ", position " + std::to_string(position));
            SendMessageA(bar.window, PBM_SETPOS, WPARAM(position), 0);
            std::vector<COLORREF> painted = bar.middleRow();
            long filled = std::count(painted.begin(), painted.end(), fill);
            EXPECT_EQ(filled, filledPixels(BarScale{row.maximum, 1}, classicBarSpan(bar.window), position));
        }
    }
}

// The classic bar leaves its unfilled part in the colour of the dialog's face, as Windows'
// classic bar does; a themed one paints its own background.
TEST(ClassicBar, PaintsTheFaceColourWhereItIsNotFilled) {
    PaintedBar bar(322, true);
    ASSERT_NE(bar.window, nullptr);
    ASSERT_TRUE(bar.madeClassic);
    std::vector<COLORREF> painted = bar.middleRow();
    EXPECT_EQ(std::count(painted.begin(), painted.end(), GetSysColor(COLOR_BTNFACE)), long(painted.size()));

    using IsThemeActiveFunction = BOOL(WINAPI*)();
    HMODULE uxtheme = loadSystemLibrary("uxtheme.dll");
    auto isThemeActive = uxtheme ? reinterpret_cast<IsThemeActiveFunction>(reinterpret_cast<void (*)()>(
                                       GetProcAddress(uxtheme, "IsThemeActive")))
                                 : nullptr;
    if (isThemeActive && isThemeActive()) {
        // Where a theme is on, it is what the classic look took away.
        PaintedBar themed(322, false);
        EXPECT_NE(themed.middleRow(), painted);
    }
}
#endif

}  // namespace
