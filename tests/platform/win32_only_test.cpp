// What the Win32 layer does under Wine that the in-memory platform does not model, because the
// core does not rely on it, and the calls that only a real process can answer.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <cwchar>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/windows_header.h"
#include "scanner/core/heap.h"
#include "scanner/core/path_set.h"
#include "scanner/core/platform.h"
#include "scanner/platform/exact_names_win32.h"
#include "scanner/platform/nt_paths_win32.h"
#include "scanner/platform/win32_platform.h"
#include "tests/platform/platform_world.h"
#include "tests/support/test_files.h"

namespace {

class Win32Folder : public ::testing::Test {
protected:
    void SetUp() override {
        world = makeWin32World();
        ASSERT_FALSE(world->root().empty()) << "no fresh folder";
    }

    Platform& platform() { return world->platform(); }
    std::string at(const std::string& relative) const { return world->root() + "\\" + relative; }

    std::string fileBytes(const std::string& path) {
        std::string bytes;
        return world->readFile(path, bytes) ? bytes : "(no file)";
    }

    std::unique_ptr<PlatformWorld> world;
};

// The in-memory platform lists in the order entries were made; the core takes any order.
TEST_F(Win32Folder, ListingIsSortedLetterCaseAside) {
    for (const char* name : {"b", "C", "a", "D"}) world->makeFile(at(name), "");
    world->makeFolder(at("e"));
    std::vector<std::string> names;
    FoundEntry entry;
    SearchToken search = platform().findFirst(at("*.*").c_str(), entry);
    ASSERT_NE(search, nullptr);
    do {
        names.push_back(entry.name);
    } while (platform().findNext(search, entry));
    platform().findClose(search);
    EXPECT_EQ(names, (std::vector<std::string>{".", "..", "a", "b", "C", "D", "e"}));
}

// Wine rewrites the whole file on every write: line ends become CR LF, blanks around "=" go and
// empty lines are dropped, in every section. The in-memory platform changes only the line written.
// A folder removed and made again while it is read whole, so that some reads find it gone
// between opening it and reading its entries: each read gives the folder's two entries, or
// none and says so, and never anything else.
TEST_F(Win32Folder, AFolderRemovedWhileItIsReadWholeGivesItsEntriesOrNone) {
    const std::string folder = at("gone");
    std::atomic<bool> done{false};
    std::thread remover([&] {
        while (!done.load()) {
            CreateDirectoryA(folder.c_str(), nullptr);
            RemoveDirectoryA(folder.c_str());
        }
    });
    std::vector<char> buffer(4096);
    int whole = 0, none = 0;
    for (int i = 0; i < 400; ++i) {
        FolderEntries into;
        into.bytes = buffer.data();
        into.capacity = uint32_t(buffer.size());
        const FolderRead result = platform().listFolder((folder + "\\*.*").c_str(), into);
        std::vector<std::string> names;
        for (uint32_t at = 0; at < into.used; at = listedRecordAt(into.bytes, at).next)
            names.push_back(listedRecordAt(into.bytes, at).text);
        if (result == FolderRead::complete) {
            ++whole;
            EXPECT_EQ(names, (std::vector<std::string>{".", ".."}));
        } else {
            ++none;
            EXPECT_TRUE(result == FolderRead::notStarted || result == FolderRead::cutShort) << int(result);
            EXPECT_LE(names.size(), 2u);
        }
    }
    done = true;
    remover.join();
    EXPECT_EQ(whole + none, 400);
}

TEST_F(Win32Folder, WritingAProfileValueRewritesTheWholeFile) {
    world->makeFile(at("s.ini"), "; note\n[GENERAL]\nA = 1\nB=2\n\n[X]\nk = v\n");
    EXPECT_EQ(platform().writeProfileText(at("s.ini").c_str(), "GENERAL", "B", "9"), 1);
    EXPECT_EQ(fileBytes(at("s.ini")), "; note\r\n[GENERAL]\r\nA=1\r\nB=9\r\n[X]\r\nk=v\r\n");
}

// None of the core's defaults ends in a blank, so the in-memory platform keeps defaults whole.
TEST_F(Win32Folder, ProfileDefaultLosesItsTrailingBlanks) {
    char value[textBufferSize];
    EXPECT_EQ(platform().profileText(at("s.ini").c_str(), "GENERAL", "Key", "  dd  ", value, sizeof value), 4u);
    EXPECT_STREQ(value, "  dd");
}

// Under Wine a folder's change time is the Unix one, which touch cannot set: a Unix tool that
// puts a folder's time back moves its change time on, as SetFileTime does.
TEST_F(Win32Folder, AUnixToolSetsTheLastWriteTimeButNotTheChangeTime) {
    world->makeFolder(at("touched"));
    FolderState before, after;
    ASSERT_EQ(platform().folderState(at("touched").c_str(), before), 1);
    world->passTime();
    ASSERT_TRUE(files::runUnixCommand("touch -d '2001-02-03 04:05:06 UTC' " +
                                      files::shellQuoted(files::unixPathOf(at("touched")))));
    ASSERT_EQ(platform().folderState(at("touched").c_str(), after), 1);
    // 2001-02-03 04:05:06 UTC in 100-nanosecond steps since 1601.
    EXPECT_EQ(after.lastWriteTime, 126256467060000000ull);
    EXPECT_GT(after.changeTime, before.changeTime);
}

// A case-sensitive folder (any Unix folder under Wine) may hold two names equal letter case
// aside; each path leads to the entry of its own spelling.
TEST_F(Win32Folder, CaseOnlySiblingsAreEachReachedByTheirOwnSpelling) {
    const std::string unixRoot = files::unixPathOf(world->root());
    ASSERT_FALSE(unixRoot.empty());
    ASSERT_TRUE(files::runUnixCommand("cd " + files::shellQuoted(unixRoot) +
                                      " && mkdir Docs docs && touch docs/only-here && touch -d '2001-02-03 UTC' Docs"));
    FolderState upper, lower;
    ASSERT_EQ(platform().folderState(at("Docs").c_str(), upper), 1);
    ASSERT_EQ(platform().folderState(at("docs").c_str(), lower), 1);
    EXPECT_NE(upper.lastWriteTime, lower.lastWriteTime);
    FoundEntry entry;
    SearchToken search = platform().findFirst(at("docs\\only-here").c_str(), entry);
    ASSERT_NE(search, nullptr);
    platform().findClose(search);
    EXPECT_EQ(platform().findFirst(at("Docs\\only-here").c_str(), entry), nullptr);
}

// CharUpperA and lstrcmpiA work on the characters behind the bytes: full-width, Greek and
// Cyrillic letters fold, and characters that code page 932 spells twice become one spelling.
// The in-memory platform leaves every two-byte character alone, which is as consistent.
TEST(Win32Text, TwoByteCharactersFoldAlikeInEveryTextRule) {
    Platform& platform = win32Platform();
    Heap heap;
    heap.platform = &platform;
    const struct {
        const char* row;
        const char* text;
        const char* upper;
    } rows[] = {
        {"full-width a", "\x82\x81", "\x82\x60"},
        {"Greek alpha", "\x83\xBF", "\x83\x9F"},
        {"Cyrillic a", "\x84\x70", "\x84\x40"},
        {"small Roman numeral one", "\xFA\x40", "\x87\x54"},
        {"Roman numeral one in the IBM rows", "\xFA\x4A", "\x87\x54"},
        {"not sign in the IBM rows", "\xFA\x54", "\x81\xCA"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.row);
        std::string text = row.text;
        platform.upperCase(text.data());
        EXPECT_EQ(text, row.upper);
        EXPECT_EQ(platform.compareNoCase(row.text, row.upper), 0);
        EXPECT_EQ(pathSetHash(heap, row.text), pathSetHash(heap, row.upper));
        EXPECT_EQ(platform.matchSpec(row.text, row.upper), 1);
    }
}

// Only a conversion that comes back as the same UTF-16 text counts: best fit would give "cafe",
// the default character "?", and "¥" the separator "\".
TEST(Win32Text, ExactAnsiTakesOnlyNamesThatConvertBackUnchanged) {
    const struct {
        const char* row;
        const wchar_t* wide;
        uint32_t size;
        const char* ansi;  // none when there is no exact spelling
    } rows[] = {
        {"ASCII", L"plain.txt", 16, "plain.txt"},
        {"code page 932", L"\u65E5\u672C\u8A9E.txt", 16, "\x93\xFA\x96\x7B\x8C\xEA.txt"},
        {"second byte 0x5C", L"\u8868\u793A", 16, "\x95\x5C\x8E\xA6"},
        {"one-byte katakana", L"\uFF71", 16, "\xB1"},
        {"best-fit letter", L"caf\u00E9.txt", 16, nullptr},
        {"yen sign, best fit a separator", L"..\u00A5x", 16, nullptr},
        {"Korean", L"\uD55C\uAD6D\uC5B4.txt", 16, nullptr},
        {"beyond the basic plane", L"\U0001F600.txt", 16, nullptr},
        {"ASCII without room for its zero", L"abcd", 4, nullptr},
        {"two-byte characters without room", L"\u65E5\u672C", 4, nullptr},
        {"empty", L"", 1, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.row);
        char out[32];
        std::memset(out, '#', sizeof out);
        EXPECT_EQ(exactAnsi(row.wide, out, row.size), row.ansi ? 1 : 0);
        EXPECT_EQ(std::string(out, std::strlen(out)), row.ansi ? row.ansi : "");
    }
}

TEST(Win32Text, AnsiToWideRefusesBytesThatAreNoTextOfTheCodePage) {
    wchar_t out[8];
    EXPECT_EQ(ansiToWide("\x95\x5C", out, 8), 1);
    EXPECT_EQ(std::wstring(out), L"\u8868");
    // 0x81 begins a two-byte character, and a blank is no second byte.
    EXPECT_EQ(ansiToWide("\x81 x", out, 8), 0);
    EXPECT_EQ(ansiToWide("too long for it", out, 8), 0);
}

// Every path reaches the system in one form: full as the ANSI functions make it, and behind
// "\\?\" from 260 characters on, where Windows takes no plain path, wide or ANSI. Wine takes long
// plain wide paths, so only this table shows that a long one is never handed over plain.
TEST_F(Win32Folder, SystemPathIsTheFullPathAndLongOnlyWhenAPlainOneWouldStop) {
    ASSERT_EQ(platform().setCurrentDirectory(world->root().c_str()), 1);
    const std::string root = world->root();
    const std::string drive = root.substr(0, 2);
    // Names that make a full path of exactly 259 and 260 characters below the root.
    const std::string at259 = root + "\\" + std::string(259 - root.size() - 1, 'a');
    const std::string at260 = at259 + "b";
    const std::string share = "\\\\server\\share\\";
    const std::string longShare = share + std::string(100, 's') + "\\" + std::string(100, 't') + "\\" +
                                  std::string(100, 'u');
    const struct {
        const char* row;
        std::string path;
        std::string system;  // empty when there is no system form
    } rows[] = {
        {"relative", "sub\\f.txt", root + "\\sub\\f.txt"},
        {"relative with . and ..", ".\\sub\\..\\f.txt", root + "\\f.txt"},
        {"forward slashes", "sub/f.txt", root + "\\sub\\f.txt"},
        {"drive-relative on the current drive", drive + "f.txt", root + "\\f.txt"},
        {"root of the current drive", "\\f.txt", drive + "\\f.txt"},
        {"trailing dot", "sub\\name.", root + "\\sub\\name"},
        {"trailing blank", "sub\\name ", root + "\\sub\\name"},
        {"trailing dots and blanks", "sub\\name. .", root + "\\sub\\name"},
        // The system makes a short full path full itself, as it does for the ANSI functions.
        {"short full path, as written", root + "\\sub\\..\\name. ", root + "\\sub\\..\\name. "},
        {"259 characters stay plain", at259, at259},
        {"260 characters go long", at260, "\\\\?\\" + at260},
        {"long with a trailing dot", at260 + ".", "\\\\?\\" + at260},
        {"long and relative", std::string(259 - root.size() - 1, 'a') + "b", "\\\\?\\" + at260},
        {"long with ..", at260 + "\\x\\..", "\\\\?\\" + at260},
        {"share", share + "f.txt", share + "f.txt"},
        {"long share", longShare, "\\\\?\\UNC\\" + longShare.substr(2)},
        {"already long", "\\\\?\\" + drive + "\\x. ", "\\\\?\\" + drive + "\\x. "},
        {"longest text", drive + "\\" + std::string(maxTextLength - 3, 'c'),
         "\\\\?\\" + drive + "\\" + std::string(maxTextLength - 3, 'c')},
        {"longer than a text", drive + "\\" + std::string(maxTextLength - 2, 'c'), ""},
        {"no text of the code page", "\x81 x", ""},
        {"empty", "", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.row);
        win32::SystemPath system;
        const int made = win32::systemPathOf(row.path.c_str(), system);
        EXPECT_EQ(made, row.system.empty() ? 0 : 1);
        if (!made) continue;
        char ansi[2 * win32::systemPathSize];
        ASSERT_EQ(exactAnsi(system.text, ansi, sizeof ansi), 1);
        EXPECT_EQ(std::string(ansi), row.system);
        EXPECT_EQ(system.length, std::wcslen(system.text));
    }
}

TEST(Win32Process, ProgramFolderHoldsTheRunningProgram) {
    Platform& platform = win32Platform();
    char folder[textBufferSize];
    ASSERT_EQ(platform.programFolder(folder), FolderResult::found);
    std::string path = folder;
    ASSERT_FALSE(path.empty());
    EXPECT_NE(path.back(), '\\');
    EXPECT_EQ(platform.pathExists((path + "\\platform_contract_tests.exe").c_str()), 1);
}

// commandLineArguments is PathGetArgsW over the process command line, converted exactly; the
// split is the one PathGetArgsA makes.
TEST(Win32Process, ArgumentTextIsWhatFollowsTheFirstBlankOutsideQuotes) {
    const struct {
        const char* commandLine;
        const char* arguments;
    } rows[] = {
        {"prog.exe", ""},
        {"prog.exe ", ""},
        {"prog.exe a", "a"},
        {"prog.exe  a", " a"},  // only the first blank is the separator
        {"prog.exe a  b ", "a  b "},
        {"\"C:\\Program Files\\p.exe\" a b", "a b"},
        {"\"C:\\Program Files\\p.exe\"", ""},
        {"C:\\Program Files\\p.exe a", "Files\\p.exe a"},  // an unquoted path with a blank is cut there
        {"prog.exe \"q r\"", "\"q r\""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.commandLine);
        EXPECT_STREQ(PathGetArgsA(row.commandLine), row.arguments);
    }

    const char* arguments = win32Platform().commandLineArguments();
    ASSERT_NE(arguments, nullptr);
    std::string commandLine = GetCommandLineA();
    ASSERT_GE(commandLine.size(), std::strlen(arguments));
    EXPECT_EQ(commandLine.substr(commandLine.size() - std::strlen(arguments)), arguments);
    EXPECT_EQ(std::string(arguments).find("platform_contract_tests"), std::string::npos);
}

TEST(Win32Process, LastErrorTextIsTheSystemsMessage) {
    Platform& platform = win32Platform();
    char text[1024] = "unchanged";
    SetLastError(ERROR_FILE_NOT_FOUND);
    platform.lastErrorText(text, sizeof text);
    std::string message = text;
    ASSERT_GT(message.size(), 2u);
    EXPECT_EQ(message.substr(message.size() - 2), "\r\n");

    SetLastError(0x12345);
    platform.lastErrorText(text, sizeof text);
    EXPECT_STREQ(text, "");
}

TEST(Win32Process, StartProgramAnswersWhetherTheProgramStarted) {
    Platform& platform = win32Platform();
    char folder[textBufferSize];
    ASSERT_EQ(platform.programFolder(folder), FolderResult::found);
    // This very program, asked to run no test, ends at once.
    std::string self = "\"" + std::string(folder) + "\\platform_contract_tests.exe\" --gtest_filter=NoSuchTest";
    const struct {
        std::string commandLine;
        int started;
    } rows[] = {
        {self, 1},
        {"no-such-program-anywhere.exe", 0},
        {"\"" + std::string(folder) + "\\no such folder\\p.exe\"", 0},
        {"", 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.commandLine);
        EXPECT_EQ(platform.startProgram(row.commandLine.c_str()), row.started);
    }
}

// A thread that holds a lock until it is told to let go, and then lets it go or ends holding it.
struct LockHolder {
    Platform* platform;
    const char* name;
    HANDLE held;
    HANDLE letGo;
    bool release;
};

DWORD WINAPI holdLockInThread(void* parameter) {
    LockHolder& holder = *static_cast<LockHolder*>(parameter);
    LockToken lock = holder.platform->holdLock(holder.name);
    SetEvent(holder.held);
    WaitForSingleObject(holder.letGo, INFINITE);
    if (lock && holder.release) holder.platform->releaseLock(lock);
    return lock ? 0 : 1;
}

// The lock's waiting is shown end to end by two scanners; here its name and its holder.
TEST(Win32Process, ALockIsHeldInTheGlobalNamespaceUntilItsHolderLetsGoOrEnds) {
    Platform& platform = win32Platform();
    std::string name = "mavrelScanContract-" + std::to_string(GetCurrentProcessId());
    std::string globalName = "Global\\" + name;
    for (bool release : {true, false}) {
        SCOPED_TRACE(release ? "let go" : "ended holding it");
        LockHolder holder = {&platform, name.c_str(), CreateEventA(nullptr, TRUE, FALSE, nullptr),
                             CreateEventA(nullptr, TRUE, FALSE, nullptr), release};
        HANDLE thread = CreateThread(nullptr, 0, holdLockInThread, &holder, 0, nullptr);
        ASSERT_NE(thread, nullptr);
        ASSERT_EQ(WaitForSingleObject(holder.held, 30000), WAIT_OBJECT_0);
        HANDLE seen = OpenMutexA(SYNCHRONIZE, FALSE, globalName.c_str());
        ASSERT_NE(seen, nullptr);
        EXPECT_EQ(WaitForSingleObject(seen, 0), DWORD(WAIT_TIMEOUT));
        SetEvent(holder.letGo);
        ASSERT_EQ(WaitForSingleObject(thread, 30000), WAIT_OBJECT_0);
        DWORD threadResult = 99;
        GetExitCodeThread(thread, &threadResult);
        EXPECT_EQ(threadResult, 0u);
        LockToken lock = platform.holdLock(name.c_str());
        EXPECT_NE(lock, nullptr);
        if (lock) platform.releaseLock(lock);
        for (HANDLE handle : {seen, thread, holder.held, holder.letGo}) CloseHandle(handle);
    }
}

// The path set compares full hashes before it asks lstrcmpiA, so two texts that lstrcmpiA calls
// equal but whose upper-case forms differ are both kept, whatever buckets they fall into; were
// they compared by lstrcmpiA alone, the answer would depend on HashSize.
TEST(Win32Text, TextsEqualToLstrcmpiButApartInUpperCaseAreBothKept) {
    Platform& platform = win32Platform();
    Heap heap;
    heap.platform = &platform;
    const char* fullWidthMark = "\x81\x4A";
    const char* halfWidthMark = "\xDE";
    ASSERT_EQ(platform.compareNoCase(fullWidthMark, halfWidthMark), 0);
    ASSERT_NE(pathSetHash(heap, fullWidthMark), pathSetHash(heap, halfWidthMark));
    for (uint32_t buckets : {1u, 2u, 9973u}) {
        SCOPED_TRACE(buckets);
        PathSet set;
        ASSERT_EQ(create(set, heap, buckets), 1);
        EXPECT_EQ(insert(set, fullWidthMark), 1);
        EXPECT_EQ(insert(set, halfWidthMark), 1);
        EXPECT_EQ(insert(set, halfWidthMark), 0);
        destroy(set);
    }
}

// A modal loop that meets the quit message posts it again and ends; the pump does the same, so
// the loop it runs in ends as well. The quit message of the thread comes with or without a
// window filter.
TEST(Win32Windows, PumpPostsTheQuitMessageAgainAndSaysSo) {
    HWND window = CreateWindowExA(0, "STATIC", "pump", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(window, nullptr);
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    }
    for (WindowToken filter : {WindowToken(0), reinterpret_cast<WindowToken>(window)}) {
        SCOPED_TRACE(filter ? "the window's messages" : "the thread's messages");
        EXPECT_EQ(win32Platform().pumpOneMessage(filter), Pumped::nothing);
        PostMessageA(window, WM_NULL, 0, 0);
        EXPECT_EQ(win32Platform().pumpOneMessage(filter), Pumped::message);
        PostQuitMessage(7);
        EXPECT_EQ(win32Platform().pumpOneMessage(filter), Pumped::quit);
        ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
        EXPECT_EQ(message.message, UINT(WM_QUIT));
        EXPECT_EQ(message.wParam, WPARAM(7));
    }
    DestroyWindow(window);
}

TEST(Win32Windows, FindWindowOfAClassNobodyHasIsNone) {
    EXPECT_EQ(win32Platform().findWindow("mavrelContractNobodysClass"), WindowToken(0));
}

}  // namespace
