// Hostile trees with the real program under Wine: folders nested past 260 and past 519 characters
// of path, folder links in loops, folders that cannot be listed, code page 932 names whose second
// byte is 0x5C, and a folder that vanishes while the walk is under way.
#include <gtest/gtest.h>

#include <gmock/gmock.h>

#include <set>

#include "scanner/core/hand_off.h"
#include "scanner/core/run_sequence.h"
#include "tests/e2e/hostile_support.h"

namespace {

using ::testing::Contains;
using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::Not;
using ::testing::SizeIs;
using ::testing::Le;
using Lines = std::vector<std::string>;

class HostileTrees : public ::testing::Test {
protected:
    void SetUp() override {
        // A deep tree of an earlier run cannot be removed through the ANSI functions.
        char temp[MAX_PATH];
        GetTempPathA(sizeof temp, temp);
        files::removeTree(files::join(files::join(temp, "mavrel-tests"), name()));
        ASSERT_TRUE(folder.prepare(name()));
        folder.settings("ProgressShow=0\r\n");
        folder.write("data\\path", oldBytes);
    }

    void TearDown() override { files::removeTree(folder.path()); }

    static std::string name() { return currentTestName(); }

    // Runs the rules, judges the list against complete and counts the case.
    Lines scan(const std::string& rules, const std::function<std::string(const Lines&)>& complete,
               DWORD exitCode = exitNormal) {
        folder.rules(rules);
        ScanResult result = folder.run();
        const std::string list = folder.pathList();
        hostile::Verdict verdict = hostile::judge(result, {exitCode}, oldBytes, list, complete(crlfLines(list)));
        hostile::count("trees", verdict);
        EXPECT_TRUE(result.finished);
        EXPECT_EQ(result.exitCode, exitCode);
        EXPECT_EQ(verdict, hostile::Verdict::newComplete) << "the list: " << list.substr(0, 2000);
        EXPECT_THAT(files::listFolder(folder.at("data")), ElementsAre("path"));
        return crlfLines(list);
    }

    static std::string joined(const Lines& lines) {
        std::string bytes;
        for (const std::string& line : lines) bytes += line + "\r\n";
        return bytes;
    }

    const std::string oldBytes = "C:\\old entry\r\n";
    ScannerFolder folder;
};

TEST_F(HostileTrees, FoldersNestedPast260AndPast519CharactersAreListedAsFarAsTheyCanBe) {
    // 60 levels of 10 characters: the paths pass 260 characters at level 24 and 519 at level 48.
    Lines chain;
    std::string relative = ".\\deep";
    std::string unixChain = files::unixPathOf(folder.at("deep"));
    for (int level = 1; level <= 60; ++level) {
        char name[16];
        std::snprintf(name, sizeof name, "level%05d", level);
        relative += std::string("\\") + name;
        unixChain += std::string("/") + name;
        chain.push_back(relative);
    }
    ASSERT_TRUE(files::runUnixCommand("mkdir -p " + files::shellQuoted(unixChain) + " && touch " +
                                  files::shellQuoted(unixChain + "/bottom.txt")));
    ASSERT_TRUE(files::exists(folder.at(chain[0].substr(2))));

    Lines lines = scan(".\\deep,*\r\n", [&](const Lines& got) {
        // The walk lists the chain from the top down, as deep as the platform lets it list folders.
        return joined(Lines(chain.begin(), chain.begin() + std::min(got.size(), chain.size())));
    });
    size_t fitting = 0;
    while (fitting < chain.size() && chain[fitting].size() < 250) ++fitting;
    EXPECT_GE(lines.size(), fitting) << "the walk stopped short of paths the platform can list";
    EXPECT_THAT(lines, Each(SizeIs(Le(519u))));
    EXPECT_THAT(lines, Not(Contains(::testing::HasSubstr("bottom.txt"))));
}

TEST_F(HostileTrees, FolderLinksInLoopsAreListedButEveryWalkEnds) {
    folder.write("tree\\a\\x.txt", "");
    folder.makeFolder("tree\\a\\deep");
    folder.makeFolder("tree\\b");
    ASSERT_TRUE(files::makeFolderSymlink(folder.at("tree\\a\\toB"), folder.at("tree\\b")));
    ASSERT_TRUE(files::makeFolderSymlink(folder.at("tree\\b\\toA"), folder.at("tree\\a")));
    ASSERT_TRUE(files::makeFolderSymlink(folder.at("tree\\a\\deep\\up"), folder.at("tree\\a")));
    ASSERT_TRUE(files::makeFolderSymlink(folder.at("tree\\self"), folder.at("tree")));
    std::string unixTree = files::unixPathOf(folder.at("tree"));
    // A link to nothing, and a link to itself, which the system cannot resolve.
    ASSERT_TRUE(files::runUnixCommand("cd " + files::shellQuoted(unixTree) +
                                      " && ln -s nowhere dangling && ln -s selfloop selfloop"));

    std::set<std::string> expected = {
        ".\\tree\\a", ".\\tree\\a\\deep", ".\\tree\\a\\deep\\up", ".\\tree\\a\\toB", ".\\tree\\a\\toB\\toA",
        ".\\tree\\a\\x.txt", ".\\tree\\b", ".\\tree\\b\\toA", ".\\tree\\b\\toA\\deep", ".\\tree\\b\\toA\\deep\\up",
        ".\\tree\\b\\toA\\toB", ".\\tree\\b\\toA\\x.txt", ".\\tree\\self"};
    Lines lines = scan(".\\tree,*\r\n", [](const Lines& got) { return joined(got); });
    std::set<std::string> found;
    for (const std::string& line : lines) {
        // The broken links may show as entries; nothing can be below them.
        if (line == ".\\tree\\dangling" || line == ".\\tree\\selfloop") continue;
        found.insert(line);
    }
    EXPECT_EQ(found, expected);
    EXPECT_EQ(std::set<std::string>(lines.begin(), lines.end()).size(), lines.size());
}

TEST_F(HostileTrees, FoldersThatCannotBeListedAddOnlyTheirOwnEntry) {
    folder.write("tree\\open\\in.txt", "");
    folder.write("tree\\locked\\hidden.txt", "");
    folder.write("flat\\hidden.txt", "");
    // A folder held open without sharing cannot be opened for its listing by anyone else.
    auto hold = [](const std::string& path) {
        return ui::OwnedHandle(CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                           FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    };
    ui::OwnedHandle locked = hold(folder.at("tree\\locked"));
    ui::OwnedHandle flat = hold(folder.at("flat"));
    ASSERT_NE(locked.get(), INVALID_HANDLE_VALUE);
    ASSERT_NE(flat.get(), INVALID_HANDLE_VALUE);
    ASSERT_EQ(GetFileAttributesA(folder.at("tree\\locked\\hidden.txt").c_str()) != INVALID_FILE_ATTRIBUTES, true);
    WIN32_FIND_DATAA data;
    HANDLE probe = FindFirstFileA(folder.at("tree\\locked\\*.*").c_str(), &data);
    if (probe != INVALID_HANDLE_VALUE) FindClose(probe);
    ASSERT_EQ(probe, INVALID_HANDLE_VALUE) << "the platform lists a folder that is held without sharing";

    Lines lines = scan("+C:\\literal\r\n*.\\flat,*\r\n.\\tree,*\r\n.\\tree\\locked,*\r\n",
                       [](const Lines&) {
                           return std::string("C:\\literal\r\n.\\tree\\locked\r\n.\\tree\\open\r\n.\\tree\\open\\in.txt\r\n");
                       });
    EXPECT_THAT(lines, ElementsAre("C:\\literal", ".\\tree\\locked", ".\\tree\\open", ".\\tree\\open\\in.txt"));
}

TEST_F(HostileTrees, CodePage932NamesWhoseSecondByteIs5CAreKeptWhole) {
    // 0x95 0x5C, 0x83 0x5C and 0x8F 0x5C are three characters of code page 932 that end in 0x5C.
    const std::string hyo = "\x95\x5C", so = "\x83\x5C", ju = "\x8F\x5C";
    folder.write("tree\\" + hyo + "\\a.txt", "");
    folder.write("tree\\" + hyo + "\\" + so + "\\b.txt", "");
    folder.write("tree\\" + ju + ".txt", "");
    // The flat base ends in a second byte 0x5C and keeps it; the tree base loses only its real "\",
    // and the walk from above does not enter the flat base again.
    Lines lines = scan("*.\\tree\\" + hyo + ",*.txt\r\n.\\tree\\" + hyo + "\\,*.txt\r\n.\\tree,*.txt\r\n",
                       [](const Lines& got) { return joined(got); });
    EXPECT_THAT(lines, ElementsAre(".\\tree\\" + hyo + "\\a.txt", ".\\tree\\" + hyo + "\\" + so + "\\b.txt",
                                   ".\\tree\\" + ju + ".txt"));
}

// The stand-in for the main application in the vanishing-folder case: a window of the main
// application's class in this process, so that the scanner's title updates, which wait for the
// window to take them, arrive while the walk stands still.
class TitleWatcher {
public:
    explicit TitleWatcher(std::function<void(const std::string&)> onTitle) : onTitle_(std::move(onTitle)) {
        ready_ = ui::OwnedHandle(CreateEventA(nullptr, TRUE, FALSE, nullptr));
        thread_ = ui::OwnedHandle(CreateThread(nullptr, 0, &TitleWatcher::run, this, 0, nullptr));
        WaitForSingleObject(ready_.get(), ui::defaultTimeoutMs);
    }
    ~TitleWatcher() {
        if (window_) PostMessageA(window_, WM_CLOSE, 0, 0);
        WaitForSingleObject(thread_.get(), ui::defaultTimeoutMs);
    }
    TitleWatcher(const TitleWatcher&) = delete;
    TitleWatcher& operator=(const TitleWatcher&) = delete;

    bool open() const { return window_ != nullptr; }

private:
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        auto* self = reinterpret_cast<TitleWatcher*>(GetWindowLongPtrA(window, GWLP_USERDATA));
        if (message == WM_SETTEXT && self && lParam) self->onTitle_(reinterpret_cast<const char*>(lParam));
        // The close request of the hand-off: the main application goes away.
        if (message == WM_CLOSE_FOR_SCAN || message == WM_CLOSE) {
            DestroyWindow(window);
            return 0;
        }
        if (message == WM_DESTROY) PostQuitMessage(0);
        return DefWindowProcA(window, message, wParam, lParam);
    }

    static DWORD WINAPI run(void* context) {
        auto* self = static_cast<TitleWatcher*>(context);
        WNDCLASSA windowClass = {};
        windowClass.lpfnWndProc = procedure;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.lpszClassName = mainWindowClass;
        RegisterClassA(&windowClass);
        HWND window = CreateWindowA(mainWindowClass, "mavrel", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr,
                                    nullptr, windowClass.hInstance, nullptr);
        if (window) SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        self->window_ = window;
        SetEvent(self->ready_.get());
        MSG message;
        while (window && GetMessageA(&message, nullptr, 0, 0) > 0) DispatchMessageA(&message);
        self->window_ = nullptr;
        UnregisterClassA(mainWindowClass, windowClass.hInstance);
        return 0;
    }

    std::function<void(const std::string&)> onTitle_;
    ui::OwnedHandle ready_;
    ui::OwnedHandle thread_;
    HWND volatile window_ = nullptr;
};

TEST_F(HostileTrees, AFolderThatVanishesDuringTheWalkAddsNothingBelowIt) {
    // The walk on one thread lists a folder when it enters it; helpers may have read it before it
    // went (see the read-ahead's own tests).
    HeldProcessors oneProcessor(1);
    ASSERT_TRUE(oneProcessor.held());
    folder.write("tree\\a\\x.txt", "");
    folder.write("tree\\b\\y.txt", "");
    folder.write("tree\\b\\sub\\z.txt", "");
    folder.write("tree\\c\\w.txt", "");
    // Title progress on every match; a restart command that starts nothing.
    folder.settings("ProgressShow=1\r\nProgressUpdatePer=1\r\nmavrelCommandLine=.\\not there.exe\r\n");
    bool vanished = false;
    TitleWatcher watcher([&](const std::string& title) {
        // The first shown match reaches the title at once, before the walk enters tree\a; then
        // tree\b goes.
        if (!vanished && title == "1 .\\tree\\a")
            vanished = files::removeTree(folder.at("tree\\b")) && !files::exists(folder.at("tree\\b"));
    });
    ASSERT_TRUE(watcher.open());

    // The watcher stood in for mavrel, which cannot be started again: exit code 5.
    Lines lines = scan(".\\tree,*\r\n", [](const Lines& got) { return joined(got); }, exitAppNotRestarted);
    EXPECT_TRUE(vanished) << "the title never showed tree\\a";
    // The folder itself may still come from the listing made before it went; nothing below it can.
    Lines withoutB;
    for (const std::string& line : lines) {
        if (line != ".\\tree\\b") withoutB.push_back(line);
    }
    EXPECT_THAT(withoutB, ElementsAre(".\\tree\\a", ".\\tree\\a\\x.txt", ".\\tree\\c", ".\\tree\\c\\w.txt"));
}

}  // namespace
