// mavrelScanCheck.exe under Wine beside mavrelScan.exe: every mode leaves the program folder byte
// for byte as it was and tells mavrel nothing, and over seeded random folders the check's list,
// verdicts and report agree with the list the real scanner then writes.
#include <gtest/gtest.h>

#include <gmock/gmock.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "tests/e2e/scanner_folder.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using Lines = std::vector<std::string>;

struct CheckOutput {
    int finished = 0;
    DWORD exitCode = 99;
    std::string out;
    std::string error;
};

HANDLE inheritableFile(const std::string& path, bool forWriting) {
    SECURITY_ATTRIBUTES security = {sizeof security, nullptr, TRUE};
    return CreateFileA(path.c_str(), forWriting ? GENERIC_WRITE : GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       &security, forWriting ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

std::wstring widen(const std::string& ansi) {
    int units = MultiByteToWideChar(CP_ACP, 0, ansi.data(), int(ansi.size()), nullptr, 0);
    std::wstring wide(size_t(units), L'\0');
    MultiByteToWideChar(CP_ACP, 0, ansi.data(), int(ansi.size()), wide.data(), units);
    return wide;
}

// Runs mavrelScanCheck.exe of the folder with tail behind its quoted path, standard input from
// input and standard output and error into files outside the folder.
CheckOutput runChecker(ScannerFolder& folder, const std::wstring& tail, const std::string& input = "") {
    CheckOutput result;
    // Each run has files of its own: a handle that a process that just ended held may not be
    // closed yet, and a file still open cannot be written anew.
    static int runs = 0;
    std::string streams = folder.path() + "-streams" + std::to_string(++runs);
    files::removeTree(streams);
    files::makeFolder(streams);
    if (!files::writeFile(files::join(streams, "in"), input)) ADD_FAILURE() << "cannot write standard input";
    HANDLE in = inheritableFile(files::join(streams, "in"), false);
    HANDLE out = inheritableFile(files::join(streams, "out"), true);
    HANDLE error = inheritableFile(files::join(streams, "error"), true);
    std::string exe = folder.at("mavrelScanCheck.exe");
    // The command line goes in as UTF-16, so that the program's wide arguments are exactly tail.
    std::wstring commandLine = widen("\"" + exe + "\"") + tail;
    std::wstring wideExe = widen(exe);
    std::wstring wideFolder = widen(folder.path());
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = error;
    PROCESS_INFORMATION started = {};
    BOOL ok = CreateProcessW(wideExe.c_str(), commandLine.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                             wideFolder.c_str(), &startup, &started);
    CloseHandle(in);
    CloseHandle(out);
    CloseHandle(error);
    if (!ok) return result;
    CloseHandle(started.hThread);
    if (WaitForSingleObject(started.hProcess, scannerTimeoutMs) == WAIT_OBJECT_0) {
        result.finished = 1;
        GetExitCodeProcess(started.hProcess, &result.exitCode);
    } else {
        TerminateProcess(started.hProcess, 1);
    }
    CloseHandle(started.hProcess);
    files::readFile(files::join(streams, "out"), result.out);
    files::readFile(files::join(streams, "error"), result.error);
    return result;
}

CheckOutput runChecker(ScannerFolder& folder, const std::string& tail, const std::string& input = "") {
    return runChecker(folder, widen(tail), input);
}

// Every file below folder with its bytes, and every folder, by path below it.
void snapshotInto(const std::string& folder, const std::string& below, std::map<std::string, std::string>& shot) {
    for (const std::string& name : files::listFolder(folder)) {
        std::string path = files::join(folder, name);
        std::string relative = below.empty() ? name : below + "\\" + name;
        if (files::isFolder(path)) {
            shot[relative + "\\"] = "";
            snapshotInto(path, relative, shot);
        } else {
            std::string bytes;
            files::readFile(path, bytes);
            shot[relative] = bytes;
        }
    }
}

std::map<std::string, std::string> snapshot(const ScannerFolder& folder) {
    std::map<std::string, std::string> shot;
    snapshotInto(folder.path(), "", shot);
    return shot;
}

class RuleCheckEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.prepare(currentTestName()));
        ASSERT_TRUE(files::placeProgram(files::builtProgram("mavrelScanCheck.exe"), folder.path(),
                                        "mavrelScanCheck.exe"));
    }

    void example() {
        folder.rules(
            "; the example\r\n+C:\\Windows\\notepad.exe\r\n*.\\library\\tools,*.exe\r\n.\\library,*.txt,\\\r\n"
            "-.\\library\\archive\r\n!*.tmp\r\n");
        folder.settings("ProgressShow=0\r\nPriorityStockCount=2\r\nScanCache=1\r\n");
        folder.write("data\\path", ".\\library\\notes\\todo.txt\r\n.\\library\\gone.txt\r\n.\\library\\music\\song.mp3\r\n");
        for (const char* file : {"library\\archive\\2019\\report.txt", "library\\music\\song.mp3",
                                 "library\\notes\\todo.txt", "library\\notes\\Ideas.TXT", "library\\notes\\draft.tmp",
                                 "library\\tools\\readme.txt", "library\\tools\\edit.exe",
                                 "library\\tools\\old\\legacy.exe"})
            folder.write(file, "");
    }

    ScannerFolder folder;
};

TEST_F(RuleCheckEndToEnd, NoModeChangesAFileOrTellsMavrel) {
    example();
    // A listing cache from an earlier run, which the check reads and must not replace.
    ASSERT_TRUE(folder.run().finished);
    ASSERT_TRUE(folder.startStandIn());
    ASSERT_TRUE(folder.waitForLogLine("ready"));
    std::map<std::string, std::string> before = snapshot(folder);
    const struct {
        const char* tail;
        const char* input;
        DWORD exitCode;
    } modes[] = {
        // The example's exclusion leaves nothing out, which the report warns of.
        {"", "", 1},
        {" --list", "", 0},
        {" --why .\\library\\notes\\draft.tmp .\\library\\tools\\edit.exe", "", 1},
        {" --why --stdin", ".\\library\\tools\\edit.exe\r\n", 0},
        {" --list --rules +C:\\new.txt", "", 0},
        {" /?", "", 0},
        {" --bogus", "", 2},
    };
    for (const auto& mode : modes) {
        SCOPED_TRACE(mode.tail);
        CheckOutput result = runChecker(folder, mode.tail, mode.input);
        ASSERT_TRUE(result.finished);
        EXPECT_EQ(result.exitCode, mode.exitCode) << result.error;
        EXPECT_TRUE(snapshot(folder) == before) << "the folder changed";
        EXPECT_TRUE(ScannerFolder::standInRunning());
        for (const std::string& line : folder.standInLog()) EXPECT_THAT(line, ::testing::Not(HasSubstr("close")));
    }
}

TEST_F(RuleCheckEndToEnd, OutputToAFileIsTheListsBytesAndVerdictsNameTheLine) {
    example();
    // A name in code page 932 whose second byte is 0x5C, which must not split the path.
    folder.write("library\\notes\\\x95\x5C.txt", "");
    CheckOutput list = runChecker(folder, " --list");
    ASSERT_TRUE(list.finished);
    CheckOutput why = runChecker(folder, " --why .\\library\\tools\\readme.txt .\\library\\notes\\\x95\x5C.TXT");
    EXPECT_EQ(why.out,
              "not-listed\tScanRule.ini:3\t*.\\library\\tools,*.exe\tinside a flat scan's base folder, which tree walks "
              "do not enter\t.\\library\\tools\\readme.txt\r\n"
              "listed\tScanRule.ini:4\t.\\library,*.txt,\\\tlisted as the list spells it: .\\library\\notes\\\x95\x5C.txt"
              "\t.\\library\\notes\\\x95\x5C.TXT\r\n");
    EXPECT_EQ(why.exitCode, 1u);
    ASSERT_TRUE(folder.run().finished);
    EXPECT_EQ(list.out, folder.pathList());
}

// The check answers from the calls the run makes: an old line longer than a plain path is kept by
// both, never told as gone.
TEST_F(RuleCheckEndToEnd, OldLinesLongerThanAPlainPathAreKeptAsInTheRun) {
    std::string oldList;
    std::string asked;
    for (size_t length : {270, 506}) {
        const std::string relative = folder.deepRelative("old" + std::to_string(length), length, ".txt");
        ASSERT_TRUE(folder.write(relative, ""));
        oldList += folder.at(relative) + "\r\n";
        asked += " " + folder.at(relative);
    }
    folder.rules("+new\r\n");
    folder.settings("ProgressShow=0\r\nPriorityStockCount=2\r\n");
    ASSERT_TRUE(folder.write("data\\path", oldList));
    CheckOutput list = runChecker(folder, " --list");
    CheckOutput why = runChecker(folder, " --why" + asked);
    ASSERT_TRUE(list.finished && why.finished);
    EXPECT_EQ(list.out, oldList + "new\r\n");
    EXPECT_THAT(why.out, Not(HasSubstr("no longer exists")));
    EXPECT_EQ(why.out.find("listed\tdata\\path:1\t"), 0u) << why.out;
    EXPECT_EQ(why.exitCode, 0u);
    ASSERT_TRUE(folder.run().finished);
    EXPECT_EQ(list.out, folder.pathList());
}

TEST_F(RuleCheckEndToEnd, AnArgumentWithoutAnExactSpellingIsNeverLookedUpAsALookalike) {
    example();
    // Best fit would make "cafe.txt" of it, which is there and listed.
    folder.write("library\\notes\\cafe.txt", "");
    CheckOutput why = runChecker(folder, L" --why .\\library\\notes\\caf\u00e9.txt .\\library\\notes\\cafe.txt");
    ASSERT_TRUE(why.finished);
    EXPECT_EQ(why.out,
              "not-listed\t-\t-\tits name cannot be written in the code page\t.\\library\\notes\\caf?.txt\r\n"
              "listed\tScanRule.ini:4\t.\\library,*.txt,\\\tlisted as the list spells it: .\\library\\notes\\cafe.txt"
              "\t.\\library\\notes\\cafe.txt\r\n");
    EXPECT_EQ(why.exitCode, 1u);
}

TEST_F(RuleCheckEndToEnd, ANameTheCodePageCannotHoldIsAnsweredByTheShortNameThatListsIt) {
    example();
    const std::wstring wide = widen(folder.at("library\\notes")) + L"\\caf\u00e9.txt";
    HANDLE file = CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
    wchar_t shortPath[MAX_PATH];
    ASSERT_GT(GetShortPathNameW(wide.c_str(), shortPath, MAX_PATH), 0u);
    std::string shortName;
    for (const wchar_t* at = std::wcsrchr(shortPath, L'\\') + 1; *at; ++at) shortName += char(*at);

    CheckOutput why = runChecker(folder, L" --why .\\library\\notes\\caf\u00e9.txt");
    ASSERT_TRUE(why.finished);
    EXPECT_EQ(why.out, "listed\tScanRule.ini:4\t.\\library,*.txt,\\\tlisted as the list spells it: .\\library\\notes\\" +
                           shortName + "\t.\\library\\notes\\caf?.txt\r\n");
    EXPECT_EQ(why.exitCode, 0u) << why.error;
}

TEST_F(RuleCheckEndToEnd, OptionsAndTheRuleTextComeFromOneSplitOfTheCommandLine) {
    example();
    const struct {
        const char* tail;
        DWORD exitCode;
        const char* out;
    } rows[] = {
        // The quote is the argument's own, so --rules is no part of a quoted argument.
        {" --why a\\\" --rules +C:\\new.txt", 1, "not-listed\t-\t-\tno rule reaches it\ta\"\r\n"},
        {" C:\\new.txt --why --rules +C:\\new.txt", 0,
         "listed\tcommand-line\t+C:\\new.txt\tlisted as the list spells it: C:\\new.txt\tC:\\new.txt\r\n"},
        {" --why -- --list", 1, "not-listed\t-\t-\tno rule reaches it\t--list\r\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.tail);
        CheckOutput result = runChecker(folder, row.tail);
        ASSERT_TRUE(result.finished);
        EXPECT_EQ(result.exitCode, row.exitCode) << result.error;
        EXPECT_EQ(result.out, row.out);
    }
}

TEST_F(RuleCheckEndToEnd, ARunThatWouldNotWriteTheListIsToldFirstAndEndsTheCheckWithOne) {
    example();
    folder.settings("ProgressShow=0\r\nPathFilePath=.\\nowhere\\path\r\n");
    CheckOutput report = runChecker(folder, "");
    ASSERT_TRUE(report.finished);
    EXPECT_EQ(report.exitCode, 1u);
    EXPECT_EQ(crlfLines(report.out).at(0),
              "WARNING: mavrelScan would end with exit code 2 and leave the old list as it is: the folder .\\nowhere "
              "of the path list .\\nowhere\\path does not exist");
    CheckOutput list = runChecker(folder, " --list");
    EXPECT_EQ(list.exitCode, 1u);
    EXPECT_THAT(list.error, HasSubstr("the folder .\\nowhere of the path list .\\nowhere\\path does not exist"));
    // The run does end so.
    ScanResult real = folder.run();
    ASSERT_TRUE(real.finished);
    EXPECT_EQ(real.exitCode, 2u);
}

TEST_F(RuleCheckEndToEnd, CannotCheckWithoutARuleFile) {
    CheckOutput result = runChecker(folder, "");
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 2u);
    EXPECT_THAT(result.error, HasSubstr("there is no ScanRule.ini"));
    EXPECT_FALSE(folder.exists("mavrelScan.ini"));
    EXPECT_FALSE(folder.exists("data\\path"));
}

// One seeded random program folder: trees under several roots, rules of every kind, an old list.
struct RandomFolder {
    std::mt19937 random;
    Lines entries;  // every entry of the trees, as the rules spell their roots
    std::set<std::string> folderEntries;  // the entries that are folders
    Lines oldLines;

    explicit RandomFolder(unsigned seed) : random(seed) {}

    int below(int n) { return int(random() % unsigned(n)); }

    std::string name(bool folder) {
        // "Long name" and "copyright" are no short (8.3) names: they have short names of their own.
        static const char* stems[] = {"a",   "B",         "note",     "Data",     "x1", "\x93\xfa\x96\x7b",
                                      "\x95\x5c", "tmp", "Long name", "copyright"};
        static const char* extensions[] = {".txt", ".TXT", ".tmp", ".exe", ".log", ""};
        std::string text = stems[below(10)] + std::to_string(below(4));
        if (!folder) text += extensions[below(6)];
        return text;
    }

    void makeTree(ScannerFolder& folder, const std::string& spelt, const std::string& relative, int depth) {
        int count = 1 + below(5);
        std::set<std::string> used;
        for (int i = 0; i < count; ++i) {
            bool isFolder = depth < 3 && below(3) == 0;
            std::string entry = name(isFolder);
            std::string upper = entry;
            CharUpperA(upper.data());
            if (!used.insert(upper).second) continue;
            if (isFolder) {
                folder.makeFolder(relative + "\\" + entry);
                entries.push_back(spelt + "\\" + entry);
                folderEntries.insert(spelt + "\\" + entry);
                makeTree(folder, spelt + "\\" + entry, relative + "\\" + entry, depth + 1);
            } else {
                folder.write(relative + "\\" + entry, "");
                entries.push_back(spelt + "\\" + entry);
            }
        }
        if (depth > 0) return;
        // A chain of long names, so that the walks, the rules and the old list meet paths deeper
        // than the 259 characters of a plain path.
        std::string chainSpelt = spelt, chainRelative = relative;
        for (int level = 0; level < 3; ++level) {
            const std::string entry = std::string(size_t(90 + below(10)), "Ll"[below(2)]) + std::to_string(level);
            chainSpelt += "\\" + entry;
            chainRelative += "\\" + entry;
            folder.makeFolder(chainRelative);
            entries.push_back(chainSpelt);
            folderEntries.insert(chainSpelt);
        }
        makeTree(folder, chainSpelt, chainRelative, 2);
    }

    std::string pick(const Lines& lines) { return lines[size_t(below(int(lines.size())))]; }

    // The same entry in a spelling drawn at random: as it is, letter case turned, "/" for every
    // "\", a detour through a folder and "..", or the short (8.3) names of its folders and itself.
    std::string respelt(const std::string& path) {
        // The separators of the path, stepping over two-byte characters, whose second byte may be "\".
        std::vector<size_t> separators;
        for (size_t i = 0; i < path.size(); ++i) {
            if (path[i] == '\\') separators.push_back(i);
            if (IsDBCSLeadByte(BYTE(path[i]))) ++i;
        }
        switch (below(5)) {
        case 1:
            return otherCase(path);
        case 2: {
            std::string slashed = path;
            for (size_t at : separators) slashed[at] = '/';
            return slashed;
        }
        case 3: {
            if (separators.size() < 2) return path;
            std::string detour = path;
            detour.insert(separators[1] + 1, "zz\\..\\");
            return detour;
        }
        case 4: {
            char shortPath[4 * MAX_PATH];
            DWORD length = GetShortPathNameA(path.c_str(), shortPath, sizeof shortPath);
            return length > 0 && length < sizeof shortPath ? std::string(shortPath, length) : path;
        }
        default:
            return path;
        }
    }

    std::string otherCase(std::string text) {
        for (char& c : text) {
            if (c >= 'a' && c <= 'z') {
                c = char(c - 'a' + 'A');
            } else if (c >= 'A' && c <= 'Z') {
                c = char(c - 'A' + 'a');
            }
        }
        return text;
    }

    // Rules over roots t0 (relative) and t1 (a full path); a few of every kind, shuffled, with
    // CR LF line ends or, as the Unix side saves them, bare LF.
    std::string rules(const std::string& fullFolder) {
        Lines roots = {".\\t0", fullFolder + "\\t1"};
        const Lines folders(folderEntries.begin(), folderEntries.end());
        static const char* patterns[] = {"*.txt", "*", "\\", "*.tmp", "?1*", "*.exe;*.log"};
        Lines lines;
        for (const std::string& root : roots) {
            lines.push_back(root + "," + patterns[below(6)] + (below(2) ? std::string(", ") + patterns[below(6)] : ""));
        }
        if (!folders.empty()) {
            lines.push_back("*" + pick(folders) + "," + patterns[below(6)]);
            lines.push_back("-" + otherCase(pick(folders)));
            lines.push_back(pick(folders) + ",*.txt");
        }
        lines.push_back("-" + roots[0] + "\\nowhere");
        lines.push_back("!*.tmp");
        if (below(2)) lines.push_back("!*\\B*");
        if (!entries.empty()) {
            lines.push_back("+" + otherCase(pick(entries)));
            lines.push_back("+" + pick(entries));
        }
        lines.push_back("+C:\\literal\\nowhere.txt");
        lines.push_back("C\\Data,*.txt");
        lines.push_back("; a comment");
        std::shuffle(lines.begin(), lines.end(), random);
        const std::string lineEnd = below(2) ? "\r\n" : "\n";
        std::string text;
        for (const std::string& line : lines) text += line + lineEnd + (below(4) == 0 ? lineEnd : "");
        return text;
    }

    std::string oldList() {
        std::string text;
        for (int i = 0; i < 6 && !entries.empty(); ++i) {
            std::string line = below(3) == 0 ? ".\\t0\\gone" + std::to_string(i) + ".txt" : pick(entries);
            if (below(3) == 0) line = otherCase(line);
            oldLines.push_back(line);
            text += line + "\r\n";
        }
        return text;
    }
};

std::string fullKey(const std::string& folder, std::string path) {
    if (path.compare(0, 2, ".\\") == 0) path = folder + path.substr(1);
    CharUpperA(path.data());
    return path;
}

TEST_F(RuleCheckEndToEnd, SeededRandomFoldersAgreeWithTheRealRun) {
    constexpr unsigned rounds = 10;
    for (unsigned seed = 1; seed <= rounds; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        // The check and the run read folders ahead each way in turn.
        const ReadAheadWay& way = readAheadWays[seed % readAheadWayCount];
        SCOPED_TRACE(way.name);
        HeldProcessors processors(way.heldProcessors);
        ASSERT_TRUE(processors.held());
        ScannerFolder round;
        ASSERT_TRUE(round.prepare(currentTestName() + "-" + std::to_string(seed)));
        ASSERT_TRUE(files::placeProgram(files::builtProgram("mavrelScanCheck.exe"), round.path(),
                                        "mavrelScanCheck.exe"));
        RandomFolder random(seed);
        round.makeFolder("t0");
        round.makeFolder("t1");
        SetCurrentDirectoryA(round.path().c_str());
        random.makeTree(round, ".\\t0", "t0", 0);
        random.makeTree(round, round.path() + "\\t1", "t1", 0);
        std::string rules = random.rules(round.path());
        round.rules(rules);
        SCOPED_TRACE(rules);
        round.settings("ProgressShow=0\r\nPriorityStockCount=" + std::to_string(random.below(5)) + "\r\n" +
                       way.settingsKey);
        round.write("data\\path", random.oldList());

        std::map<std::string, std::string> before = snapshot(round);
        CheckOutput list = runChecker(round, " --list");
        CheckOutput report = runChecker(round, "");
        // Every entry and old line, each in a spelling of its own; the answer is the one for the
        // path as the list spells it.
        Lines questions = random.entries;
        questions.insert(questions.end(), random.oldLines.begin(), random.oldLines.end());
        std::string asked;
        Lines spellings;
        for (const std::string& question : questions) {
            spellings.push_back(random.respelt(question));
            asked += spellings.back() + "\r\n";
        }
        CheckOutput why = runChecker(round, " --why --stdin", asked);
        ASSERT_TRUE(list.finished && report.finished && why.finished);
        ASSERT_EQ(why.error, "");
        EXPECT_TRUE(snapshot(round) == before) << "the check changed the folder";

        ScanResult real = round.run();
        ASSERT_TRUE(real.finished);
        std::string written = round.pathList();
        EXPECT_EQ(list.out, written);

        Lines writtenLines = crlfLines(written);
        std::set<std::string> listed;
        for (const std::string& line : writtenLines) listed.insert(fullKey(round.path(), line));
        Lines verdicts = crlfLines(why.out);
        ASSERT_EQ(verdicts.size(), questions.size());
        for (size_t i = 0; i < questions.size(); ++i) {
            bool isListed = listed.count(fullKey(round.path(), questions[i])) > 0;
            EXPECT_EQ(verdicts[i].rfind(isListed ? "listed\t" : "not-listed\t", 0), 0u)
                << verdicts[i] << " (asked as " << spellings[i] << ")";
        }

        // The rule lines' entries and the kept old lines add up to the list.
        uint32_t fromLines = 0;
        for (const std::string& line : crlfLines(report.out)) {
            size_t arrow = line.find("  -> ");
            if (arrow == std::string::npos) continue;
            size_t entriesAt = line.find(" entr", arrow);
            if (entriesAt == std::string::npos || line.find("left", arrow) != std::string::npos) continue;
            fromLines += uint32_t(std::stoul(line.substr(arrow + 5, entriesAt - arrow - 5)));
        }
        std::string total = "the list would hold: " + std::to_string(writtenLines.size()) + " line";
        EXPECT_THAT(report.out, HasSubstr(total));
        size_t keptAt = report.out.find("from rule lines, ");
        ASSERT_NE(keptAt, std::string::npos);
        uint32_t kept = uint32_t(std::stoul(report.out.substr(keptAt + 17)));
        EXPECT_EQ(fromLines + kept, writtenLines.size()) << report.out;
    }
}

}  // namespace
