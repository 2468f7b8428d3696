// Tests of the check of the rules on the in-memory platform: the verdict of every reason with its
// deciding line, the report and its counts, the list against the one a real run writes, the exit
// codes, and that a check changes nothing.
#include <gtest/gtest.h>

#include <gmock/gmock.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "rule_checker/core/check_arguments.h"
#include "rule_checker/core/rule_check.h"
#include "scanner/core/run_pipeline.h"
#include "scanner/core/run_sequence.h"
#include "scanner/core/scan_run.h"
#include "tests/common/crlf_lines.h"
#include "tests/core/check_fixture.h"
#include "tests/core/memory_platform.h"

namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The exit code starts at -1 so that a result nobody filled in is not taken for one of the check's
// own codes. The two texts are kept apart because the usage tests ask which of them a message went
// to.
struct CheckResult {
    int exitCode = -1;
    std::string out;
    std::string error;
};

// Every file of the folder and its bytes, and what reached the main application.
struct Snapshot {
    // Keyed by path, so two snapshots compare equal whatever order the platform lists its files
    // in.
    std::map<std::string, std::string> files;
    size_t posted = 0;
    int started = 0;
    size_t boxes = 0;
    // Compares the files byte for byte, but messages, started programs and boxes only by number. A
    // field added to Snapshot must be added here as well, or a change in it goes unnoticed.
    bool operator==(const Snapshot& other) const {
        return files == other.files && posted == other.posted && started == other.started && boxes == other.boxes;
    }
};

Snapshot snapshot(MemoryPlatform& platform) {
    Snapshot shot;
    for (const std::string& file : platform.filesBelow("C:\\")) shot.files[file] = platform.fileText(file);
    shot.posted = platform.postedMessages.size();
    shot.started = platform.calls(Call::startProgram);
    shot.boxes = platform.boxes.size();
    return shot;
}

// Checks with the arguments as the command line's split gives them; the arguments behind a
// "--rules" are its rule text, joined by blanks.
CheckResult check(MemoryPlatform& platform, const std::vector<std::string>& arguments, const std::string& input = "",
                  std::vector<bool> exact = {}) {
    // Collects what stands before "--rules". For {"--why", "C:\\new.txt", "--rules",
    // "+C:\\new.txt"} the list gets two entries and the rule text becomes "+C:\\new.txt".
    std::vector<CheckArgument> list;
    CheckCommandLine commandLine;
    std::string rules;
    for (size_t i = 0; i < arguments.size(); ++i) {
        // Tested before the comparison with "--rules", so once that word was met everything behind
        // it is rule text, even a second "--rules".
        if (commandLine.rulesGiven) {
            rules += (rules.empty() ? "" : " ") + arguments[i];
        } else if (arguments[i] == "--rules") {
            commandLine.rulesGiven = true;
        } else {
            // The flags in exact go by position among all arguments, option words included: {true,
            // true, false} marks the second path behind "--why". Arguments beyond its end count as
            // exactly spelled, so most tests can leave it out.
            list.push_back(CheckArgument{arguments[i].c_str(), i < exact.size() ? bool(exact[i]) : true});
        }
    }
    // Taken only after the loop: push_back may move the vector's storage, and a pointer fetched
    // earlier would then dangle. The same holds for the text of the rules, which grows in the
    // loop. Both must outlive runCheck.
    commandLine.arguments = list.data();
    commandLine.count = uint32_t(list.size());
    commandLine.rules = CheckArgument{rules.c_str(), true};
    MemoryConsole console;
    console.input = input;
    auto run = std::make_unique<ScanRun>();
    CheckResult result;
    Snapshot before = snapshot(platform);
    // Counts requests for a change, which the snapshots alone would miss when a file is rewritten
    // with the same bytes or a temporary file is created and deleted again.
    auto changes = [&] {
        return platform.calls(Call::createTemporary) + platform.calls(Call::writeBytes) +
               platform.calls(Call::replaceFile) + platform.calls(Call::writeProfileText) +
               platform.calls(Call::deleteFile);
    };
    // The count is compared with its value at this point and not with zero, because a test may
    // have done a real run on the same platform before, with writes of its own.
    int changesBefore = changes();
    // A check can end by returning its code or by a ProcessEnded thrown from deeper down. Both
    // give the result an exit code, and both go on to the expectations below, so an aborted check
    // must leave the folder alone too.
    try {
        result.exitCode = runCheck(*run, platform, console, commandLine);
    } catch (const ProcessEnded& ended) {
        result.exitCode = ended.exitCode;
    }
    // EXPECT and not ASSERT, since the fatal form needs a function that returns void. The caller
    // still gets its result after a failure here.
    EXPECT_TRUE(snapshot(platform) == before) << "the check changed the folder or told mavrel";
    EXPECT_EQ(changes(), changesBefore) << "the check asked the platform for a change";
    result.out = console.out;
    result.error = console.error;
    return result;
}

// Builds a fresh platform for each call, so several checks of one fixture cannot influence each
// other. Tests that need to prepare the platform, or to run something on it first, use the
// overload above.
CheckResult check(const Fixture& fixture, const std::vector<std::string>& arguments, const std::string& input = "") {
    MemoryPlatform platform;
    fixture.build(platform);
    return check(platform, arguments, input);
}

// The list that a real run over the same fixture writes.
std::string realRunList(const Fixture& fixture, const std::string& commandLineRules = "") {
    MemoryPlatform platform;
    fixture.build(platform);
    // Set before initRun, which is given the platform the arguments are on. An empty text stands
    // for a run by the rule file.
    platform.arguments = commandLineRules;
    auto run = std::make_unique<ScanRun>();
    initRun(*run, platform);
    // The run may return its exit code or throw ProcessEnded, and neither is looked at: the caller
    // judges the run by the list found on the platform afterwards.
    try {
        runToExitCode(*run, ProgressDisplays{});
    } catch (const ProcessEnded&) {
    }
    return platform.fileText("C:\\app\\data\\path");
}

// One verdict case. The fixture is a function and not a built value, so its files and rules are
// put together when the test runs. The path serves twice, as the question and as the last field of
// the expected answer.
struct VerdictRow {
    const char* name;
    Fixture (*fixture)();
    const char* path;
    const char* expected;  // the whole line but the path field
};

Fixture repeatsInOtherCase() {
    Fixture fixture;
    fixture.rules = "+C:\\d\\A.txt\r\nC:\\d,*.txt\r\n";
    fixture.files = {"C:\\d\\a.txt", "C:\\d\\b.txt"};
    return fixture;
}

Fixture excludedBackups() {
    Fixture fixture;
    fixture.rules = "C:\\d,*\r\n!*.bak\r\n!*.BAK\r\n";
    fixture.files = {"C:\\d\\x.bak", "C:\\d\\y.txt"};
    return fixture;
}

// The path has 8 + 300 + 1 + 300 + 4 = 613 characters, over the limit of 519, although each of its
// names has at most 304. It must stay the same text as longFile, which the verdict row asks for.
Fixture longPaths() {
    Fixture fixture;
    fixture.rules = "C:\\deep,*.txt\r\n";
    fixture.files = {"C:\\deep\\" + std::string(300, 'a') + "\\" + std::string(300, 'b') + ".txt"};
    return fixture;
}

Fixture shortStock() {
    Fixture fixture = basicExample();
    fixture.settings = "ProgressShow=0\r\nPriorityStockCount=1\r\n";
    fixture.oldList = ".\\library\\notes\\todo.txt\r\n\r\nC:\\other\\kept.txt\r\n";
    fixture.files.push_back("C:\\other\\kept.txt");
    return fixture;
}

// Has to be defined above verdictRows: a row holds its c_str() pointer, and objects of one source
// file are initialized in the order of their definitions. As a constant of the whole file it also
// outlives the tests that read the pointer.
const std::string longFile = "C:\\deep\\" + std::string(300, 'a') + "\\" + std::string(300, 'b') + ".txt";

const VerdictRow verdictRows[] = {
    {"ExampleDraftMatchesNoPattern", basicExample, ".\\library\\notes\\draft.tmp",
     "not-listed\tScanRule.ini:7\t.\\library,*.txt,\\\treached, but no pattern matches"},
    {"Excluded", excludedBackups, "c:\\d\\X.BAK", "not-listed\tScanRule.ini:2\t!*.bak\texcluded"},
    {"ExampleReadmeInTheFlatScansFolder", basicExample, ".\\library\\tools\\readme.txt",
     "not-listed\tScanRule.ini:5\t*.\\library\\tools,*.exe\tinside a flat scan's base folder, which tree walks do "
     "not enter"},
    {"ExampleArchiveIsListedButNotEntered", basicExample, ".\\library\\archive",
     "listed\tScanRule.ini:7\t.\\library,*.txt,\\\tlisted as the list spells it: .\\library\\archive"},
    {"ExampleInsideTheSkippedArchive", basicExample, ".\\library\\archive\\2019\\report.txt",
     "not-listed\tScanRule.ini:9\t-.\\library\\archive\tinside a skipped folder"},
    {"ExampleGoneOldLine", basicExample, ".\\library\\gone.txt",
     "not-listed\tdata\\path:2\t.\\library\\gone.txt\tits old line was not kept: the path no longer exists"},
    {"ExampleKeptOldLine", basicExample, ".\\library\\notes\\todo.txt",
     "listed\tdata\\path:1\t.\\library\\notes\\todo.txt\tkept at its old line"},
    {"FullPathInAnyCaseMeetsTheListsSpelling", basicExample, "c:\\APP\\library\\.\\Tools\\EDIT.exe",
     "listed\tScanRule.ini:5\t*.\\library\\tools,*.exe\tlisted as the list spells it: .\\library\\tools\\edit.exe"},
    {"LiteralEntry", basicExample, "c:\\windows\\NOTEPAD.EXE",
     "listed\tScanRule.ini:3\t+C:\\Windows\\notepad.exe\tlisted as the list spells it: C:\\Windows\\notepad.exe"},
    {"ReachedButNoPatternMatches", basicExample, ".\\library\\music\\song.mp3",
     "not-listed\tScanRule.ini:7\t.\\library,*.txt,\\\treached, but no pattern matches"},
    {"ReachedButNoSuchEntry", basicExample, ".\\library\\music\\missing.txt",
     "not-listed\tScanRule.ini:7\t.\\library,*.txt,\\\treached, but its folder holds no such entry"},
    {"NoRuleReachesIt", basicExample, "D:\\elsewhere\\x.txt", "not-listed\t-\t-\tno rule reaches it"},
    {"RepeatInOtherLetterCase", repeatsInOtherCase, "C:\\d\\a.txt",
     "listed\tScanRule.ini:1\t+C:\\d\\A.txt\ta repeat of an earlier line, which the list spells C:\\d\\A.txt; this "
     "spelling came from ScanRule.ini:2"},
    {"LongerThanTheLimit", longPaths, longFile.c_str(),
     "not-listed\tScanRule.ini:1\tC:\\deep,*.txt\tlonger than the limit of 519 characters"},
    {"BeyondThePriorityStock", shortStock, "C:\\other\\kept.txt",
     "not-listed\tdata\\path:3\tC:\\other\\kept.txt\tits old line lies beyond the priority stock"},
    {"ScanNearerThanBeyondTheStock", basicExample, ".\\library\\music\\song.mp3",
     "not-listed\tScanRule.ini:7\t.\\library,*.txt,\\\treached, but no pattern matches"},
};

// Needs no state of its own, as each case builds its platform inside check().
class Verdicts : public ::testing::TestWithParam<VerdictRow> {};

TEST_P(Verdicts, NameTheDecidingLineAndTheReason) {
    const VerdictRow& row = GetParam();
    CheckResult result = check(row.fixture(), {"--why", row.path});
    EXPECT_EQ(result.out, std::string(row.expected) + "\t" + row.path + "\r\n");
    // Searching backwards from position 0 can only match at the start. A plain find would also hit
    // the "listed" inside "not-listed" and expect the wrong exit code.
    bool listed = std::string(row.expected).rfind("listed", 0) == 0;
    EXPECT_EQ(result.exitCode, listed ? checkClean : checkFindings);
    EXPECT_EQ(result.error, "");
}

// The row's name becomes part of the test's name, so it must be unique in the table and made of
// letters and digits, without blanks or dashes.
INSTANTIATE_TEST_SUITE_P(Reasons, Verdicts, ::testing::ValuesIn(verdictRows),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(RuleCheck, APathWithoutAnExactSpellingIsNeverLookedUpAsALookalike) {
    MemoryPlatform platform;
    basicExample().build(platform);
    // "todo.txt" is what a best-fit conversion might make of the name; it is listed, the name is not.
    CheckResult result = check(platform, {"--why", ".\\library\\notes\\todo.txt", ".\\library\\notes\\t?do.txt"}, "",
                               {true, true, false});
    EXPECT_THAT(crlfLines(result.out),
                ElementsAre("listed\tdata\\path:1\t.\\library\\notes\\todo.txt\tkept at its old line\t"
                            ".\\library\\notes\\todo.txt",
                            "not-listed\t-\t-\tits name cannot be written in the code page\t.\\library\\notes\\t?do.txt"));
    // One path that is not listed is enough for this code, although the other one is listed.
    EXPECT_EQ(result.exitCode, checkFindings);
}

TEST(RuleCheck, RulesOnTheCommandLineAreNamedAsSuchAndKeepTheWholeOldList) {
    MemoryPlatform platform;
    basicExample().build(platform);
    // gone.txt is missing from the tree, and under the rule file its old line is dropped for that.
    // With rules from the command line the same line is kept, which is the difference this test
    // holds on to.
    CheckResult result = check(platform, {"--why", "C:\\new.txt", ".\\library\\gone.txt", "--rules", "+C:\\new.txt"});
    EXPECT_THAT(crlfLines(result.out),
                ElementsAre("listed\tcommand-line\t+C:\\new.txt\tlisted as the list spells it: C:\\new.txt\tC:\\new.txt",
                            "listed\tdata\\path:2\t.\\library\\gone.txt\tkept at its old line\t.\\library\\gone.txt"));
    EXPECT_EQ(result.exitCode, checkClean);
}

TEST(RuleCheck, WhyFromStandardInputAnswersEveryLineInOrder) {
    // The input mixes a CR LF, an empty line, a bare LF and a last line without an end. Three
    // answers are expected: the empty line gets none, and the unfinished last line is answered
    // like the others.
    CheckResult result = check(basicExample(), {"--why", "--stdin"},
                               ".\\library\\notes\\todo.txt\r\n\r\n.\\library\\notes\\draft.tmp\n.\\library\\music");
    EXPECT_THAT(crlfLines(result.out),
                ElementsAre("listed\tdata\\path:1\t.\\library\\notes\\todo.txt\tkept at its old line\t"
                            ".\\library\\notes\\todo.txt",
                            "not-listed\tScanRule.ini:7\t.\\library,*.txt,\\\treached, but no pattern matches\t"
                            ".\\library\\notes\\draft.tmp",
                            "listed\tScanRule.ini:7\t.\\library,*.txt,\\\tlisted as the list spells it: "
                            ".\\library\\music\t.\\library\\music"));
    EXPECT_EQ(result.exitCode, checkFindings);
}

TEST(RuleCheck, ReportOfTheExampleGivesEveryLineAndCountsThatAddUp) {
    CheckResult result = check(basicExample(), {});
    EXPECT_THAT(crlfLines(result.out),
                ElementsAre("ScanRule.ini:3  literal  +C:\\Windows\\notepad.exe  -> 1 entry",
                            "ScanRule.ini:5  flat scan  *.\\library\\tools,*.exe  -> 1 entry, 1 folder walked, kept "
                            "tree walks out of 1 folder",
                            "ScanRule.ini:7  tree scan  .\\library,*.txt,\\  -> 5 entries (of 6 found), 3 folders "
                            "walked",
                            "ScanRule.ini:9  skip folder  -.\\library\\archive  -> kept walks out of 1 folder",
                            "ScanRule.ini:11  exclusion  !*.tmp  -> left 0 entries out", "Merge:",
                            "  old list lines read: 2", "  priority stock kept at their lines: 1",
                            "  priority stock dropped as gone: 1", "  repeats dropped: 1", "  excluded: 0",
                            "  left out, names that cannot be written in the code page: 0",
                            "  the list would hold: 8 lines (7 from rule lines, 1 kept old lines)",
                            "  against the current list: 7 added, 2 removed", "Warnings: 0"));
    EXPECT_EQ(result.exitCode, checkClean);
}

TEST(RuleCheck, ReportCountsTheNamesTheListingsLeftOut) {
    // Two folders whose names the code page cannot spell: one with a short name of its own, which
    // is listed under it, and one without, which the listing leaves out.
    MemoryPlatform platform;
    basicExample().build(platform);
    // This one can be listed by its short name, so the total grows from the example's 8 lines to
    // 9, and the entries from rule lines from 7 to 8.
    platform.addForeignEntry("C:\\app\\library\\notes", "caf\u00E9", "CAF_~1", true);
    // The empty short name leaves no spelling to list it by, so it shows up in the left out count
    // and not in the total.
    platform.addForeignEntry("C:\\app\\library\\notes", "\uD55C", "", true);
    CheckResult result = check(platform, {});
    EXPECT_THAT(crlfLines(result.out), Contains("  left out, names that cannot be written in the code page: 1"));
    EXPECT_THAT(crlfLines(result.out), Contains("  the list would hold: 9 lines (8 from rule lines, 1 kept old lines)"));
}

TEST(RuleCheck, ReportWarnsOfWhatDoesNothing) {
    Fixture fixture;
    // One line for each warning, in the order the report is read below: no drive colon as the
    // second character, a missing base folder, a folder with nothing to match, a skipped folder no
    // walk meets, and a tree line without a pattern.
    fixture.rules = "C\\Data,*.txt\r\n*C:\\missing,*.txt\r\nC:\\empty,*.txt\r\n-C:\\nowhere\r\nC:\\empty\r\n";
    // C:\empty has to exist, or the third line would get the warning for a missing base folder and
    // not the one for a scan without matches.
    fixture.folders = {"C:\\empty"};
    CheckResult result = check(fixture, {});
    std::vector<std::string> lines = crlfLines(result.out);
    // Fatal, because the lines are indexed up to 4 below and reading past the end of a shorter
    // report would be undefined.
    ASSERT_GE(lines.size(), 5u);
    EXPECT_THAT(lines[0], HasSubstr("of no kind  C\\Data,*.txt  ->  WARNING: a line of no kind does nothing: a tree line "
                                    "needs \\ or . first, or a drive's : as its second character"));
    EXPECT_THAT(lines[1], HasSubstr("WARNING: the base folder does not exist or cannot be listed"));
    EXPECT_THAT(lines[2], HasSubstr("WARNING: the scan matched nothing"));
    EXPECT_THAT(lines[3], HasSubstr("WARNING: never met on any walk"));
    EXPECT_THAT(lines[4], HasSubstr("WARNING: no pattern, so nothing is scanned"));
    EXPECT_EQ(lines.back(), "Warnings: 5");
    // Warnings alone make a report end with findings; the example's report, with none, ends clean.
    EXPECT_EQ(result.exitCode, checkFindings);
}

// Packs the meeting points of the rules into one tree: an exclusion before the scans, a flat scan
// inside a tree scan, a skip line and a literal in another letter case than the files, and a
// second scan of the same folder, which can only bring repeats. The comment and the empty line
// shift the later line numbers. The old list has one missing file between two that exist.
Fixture mixed() {
    Fixture fixture;
    fixture.rules =
        "!*\\skip\\*\r\n+C:\\lit.txt\r\n*C:\\t\\flat,*.txt,*\r\nC:\\t,*.txt,\\\r\n-C:\\T\\SKIP\r\n+c:\\T\\A.TXT\r\n"
        "; a comment\r\n\r\nC:\\t,*.txt\r\n!*.bak\r\n";
    fixture.oldList = "C:\\t\\b.txt\r\nC:\\gone.txt\r\nC:\\t\\a.txt\r\n";
    fixture.files = {"C:\\t\\a.txt", "C:\\t\\b.txt", "C:\\t\\c.bak", "C:\\t\\flat\\f.txt", "C:\\t\\flat\\g.bin",
                     "C:\\t\\skip\\s.txt", "C:\\t\\sub\\d.txt", "C:\\lit.txt"};
    return fixture;
}

TEST(RuleCheck, ListIsTheListARealRunWritesByteForByte) {
    // Fixtures are held as functions, so each round makes its own, and the check and the real run
    // work on separate platforms built from it. Neither can see what the other left behind.
    for (Fixture (*make)() : {basicExample, mixed, repeatsInOtherCase, shortStock}) {
        Fixture fixture = make();
        SCOPED_TRACE(fixture.rules);
        CheckResult result = check(fixture, {"--list"});
        EXPECT_EQ(result.exitCode, checkClean);
        std::string written = realRunList(fixture);
        EXPECT_EQ(result.out, written);
        // The report's total and the verdicts agree with it.
        CheckResult report = check(fixture, {});
        // The text looked for ends in "line", which fits both "1 line" and "8 lines".
        EXPECT_THAT(report.out, HasSubstr("the list would hold: " + std::to_string(crlfLines(written).size()) + " line"));
        // Turns the written list into questions: each of its lines is asked as a path, and every
        // answer must begin with "listed". This ties the verdicts to the real run's output without
        // spelling them out for each fixture.
        std::vector<std::string> asked = crlfLines(written);
        asked.insert(asked.begin(), "--why");
        CheckResult why = check(fixture, asked);
        for (const std::string& line : crlfLines(why.out)) EXPECT_EQ(line.rfind("listed\t", 0), 0u) << line;
    }
}

TEST(RuleCheck, ListOfCommandLineRulesIsWhatThatRunWrites) {
    Fixture fixture = mixed();
    MemoryPlatform platform;
    fixture.build(platform);
    CheckResult result = check(platform, {"--list", "--rules", "+C:\\t\\zz.txt"});
    // The rule goes in on two ways, behind "--rules" for the check and as the program's whole
    // argument text for the real run, and both must lead to the same bytes.
    EXPECT_EQ(result.out, realRunList(fixture, "+C:\\t\\zz.txt"));
}

TEST(RuleCheck, CannotCheckTellsWhyAndEndsWithTwo) {
    struct Row {
        const char* name;
        // A plain function pointer, which works because the lambdas in the rows capture nothing. A
        // lambda with a capture would not convert.
        void (*prepare)(MemoryPlatform&);
        const char* message;
    };
    // The rows with failFrom hang on a number of calls, 2 for reading and 40 for allocating. A
    // change in how often or in which order the check reads or allocates can move the failure
    // elsewhere, and the row then needs a new number.
    const Row rows[] = {
        {"no rule file", [](MemoryPlatform& p) { p.remove("C:\\app\\ScanRule.ini"); }, "there is no ScanRule.ini"},
        {"unreadable old list", [](MemoryPlatform& p) { p.failFrom(Call::readBytes, 2); }, "cannot be read"},
        {"unreadable rule file", [](MemoryPlatform& p) { p.makeUnreadable("C:\\app\\ScanRule.ini"); },
         "ScanRule.ini is there but cannot be read, so mavrelScan would refuse to run (exit code 6)"},
        {"setting too long",
         [](MemoryPlatform& p) {
             // A value of 600 characters, over the limit of 519 that the message names.
             p.addFile("C:\\app\\mavrelScan.ini", "[GENERAL]\r\nPathFilePath=" + std::string(600, 'x') + "\r\n");
         },
         "longer than 519 characters"},
        {"memory ran out", [](MemoryPlatform& p) { p.failFrom(Call::allocate, 40); }, "memory ran out"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MemoryPlatform platform;
        basicExample().build(platform);
        // After the fixture is built, so that it changes the finished tree, and before check(),
        // whose first snapshot then already includes the change.
        row.prepare(platform);
        CheckResult result = check(platform, {});
        EXPECT_EQ(result.exitCode, checkImpossible);
        EXPECT_THAT(result.error, HasSubstr(row.message));
    }
}

TEST(RuleCheck, UsageAndUnknownArguments) {
    // Help that was asked for is a success and goes to standard output. The same text after a
    // wrong command line goes to the error output with the code for an impossible check, so a
    // script reading the output does not mistake it for an answer.
    const struct {
        std::vector<std::string> arguments;
        int exitCode;
        bool usageOnOutput;
    } rows[] = {
        {{"/?"}, checkClean, true},          {{"--help"}, checkClean, true},
        {{"--bogus"}, checkImpossible, false}, {{"--why"}, checkImpossible, false},
        {{"--list", "--why"}, checkImpossible, false}, {{"--why", "--stdin", "x"}, checkImpossible, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.arguments[0]);
        CheckResult result = check(basicExample(), row.arguments);
        EXPECT_EQ(result.exitCode, row.exitCode);
        EXPECT_THAT(row.usageOnOutput ? result.out : result.error, HasSubstr("usage: mavrelScanCheck"));
    }
}

// The command line's one split, on UTF-16 units as the program gives it: the arguments before
// "--rules", and the text behind it as mavrelScan would take its own argument text.
TEST(CheckArguments, OneSplitGivesTheOptionsAndTheRuleTextBehindRules) {
    // A null rules pointer means that no "--rules" was found, and an empty text that nothing stood
    // behind it. In QuoteBeforeRules the escaped quote opens no quoted part, so the "--rules"
    // after it still counts; within real quotes, as in "x --rules y", it is part of a path. The
    // rule text is handed over untouched, with its double blanks and its quotes.
    const struct {
        const char* name;
        std::wstring text;
        std::vector<std::wstring> arguments;
        const wchar_t* rules;  // none when no argument is --rules
    } rows[] = {
        {"QuoteBeforeRules", L"--why a\\\" --rules +x", {L"--why", L"a\""}, L"+x"},
        {"RuleTextKeepsItsBlanks", L"--rules +C:\\a  b.txt", {}, L"+C:\\a  b.txt"},
        {"RulesInsideQuotesIsAPath", L"--why \"x --rules y\" --rules \"+C:\\q.txt\"", {L"--why", L"x --rules y"},
         L"\"+C:\\q.txt\""},
        {"QuotedRulesIsRules", L"--list \"--rules\" +x", {L"--list"}, L"+x"},
        {"RulesWithNothingBehind", L"--list --rules", {L"--list"}, L""},
        {"NoRules", L"--list", {L"--list"}, nullptr},
        {"RulesAsAPrefixIsNoRules", L"--rulesx y", {L"--rulesx", L"y"}, nullptr},
        {"RulesAfterDashesIsStillRules", L"--why -- -a --rules +x", {L"--why", L"--", L"-a"}, L"+x"},
        {"BackslashesBeforeAClosingQuote", L"--why \"C:\\Program Files\\\\\" x", {L"--why", L"C:\\Program Files\\", L"x"}, nullptr},
        {"BackslashesElsewhereAreThemselves", L"C:\\\\a\\b", {L"C:\\\\a\\b"}, nullptr},
        {"TwoQuotesInsideQuotesGiveOne", L"\"a\"\"b\"", {L"a\"b"}, nullptr},
        {"TabsAndBlanksBetween", L" \t--why\t x ", {L"--why", L"x"}, nullptr},
        {"Empty", L"", {}, nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Room for the whole text and one unit more. Taking out quotes, backslashes and blanks
        // only makes the arguments shorter, so the text's own length is enough.
        std::vector<wchar_t> scratch(row.text.size() + 1);
        std::vector<std::wstring> arguments;
        bool rulesGiven = false;
        std::wstring rules;
        // The first callback gets one argument at a time and copies it at once, so the comparison
        // does not lean on the scratch buffer. The second gets the text behind "--rules"; when it
        // is not called, rulesGiven stays false.
        splitCheckArguments(
            row.text.c_str(), scratch.data(),
            [&](const wchar_t* argument, size_t length) { arguments.emplace_back(argument, length); },
            [&](const wchar_t* text) {
                rulesGiven = true;
                rules = text;
            });
        EXPECT_EQ(arguments, row.arguments);
        EXPECT_EQ(rulesGiven, row.rules != nullptr);
        // Comparing a string with a null pointer is undefined, so the text is compared only where
        // the row has one. The line above already covers the other rows.
        if (row.rules) {
            EXPECT_EQ(rules, row.rules);
        }
    }
}

TEST(RuleCheck, OptionsComeInAnyOrderAndAPathThatLooksLikeAnOptionComesAfterDashes) {
    // In out, nullptr and "" differ: "--stdin --why" with empty input is a valid question with
    // nothing to answer, so it ends clean with no output, while nullptr expects the usage text.
    // The two rows with -odd.txt show that only the "--" before it makes it a path.
    const struct {
        std::vector<std::string> arguments;
        int exitCode;
        const char* out;    // the whole standard output, or nullptr for a usage error
    } rows[] = {
        {{".\\library\\tools\\edit.exe", "--why"}, checkClean,
         "listed\tScanRule.ini:5\t*.\\library\\tools,*.exe\tlisted as the list spells it: .\\library\\tools\\edit.exe\t"
         ".\\library\\tools\\edit.exe\r\n"},
        {{"--why", "--", "-odd.txt"}, checkFindings, "not-listed\t-\t-\tno rule reaches it\t-odd.txt\r\n"},
        {{"--why", "-odd.txt"}, checkImpossible, nullptr},
        {{"--why", "x", "--list"}, checkImpossible, nullptr},
        {{"--list", "--why", "x"}, checkImpossible, nullptr},
        {{"--stdin", "--why"}, checkClean, ""},
        {{"--stdin"}, checkImpossible, nullptr},
        {{"x"}, checkImpossible, nullptr},
    };
    for (const auto& row : rows) {
        std::string joined;
        for (const std::string& argument : row.arguments) joined += argument + " ";
        SCOPED_TRACE(joined);
        CheckResult result = check(basicExample(), row.arguments);
        EXPECT_EQ(result.exitCode, row.exitCode);
        // Tests the pointer and not the text, so the row with the empty output takes this branch
        // too.
        if (row.out) {
            EXPECT_EQ(result.out, row.out);
            EXPECT_EQ(result.error, "");
        } else {
            EXPECT_THAT(result.error, HasSubstr("usage: mavrelScanCheck"));
        }
    }
}

TEST(RuleCheck, WithTheListingCacheReadsItAndWritesNoNewOne) {
    Fixture fixture = basicExample();
    // Appended, so the example's own settings stay in force; its settings text has to end with a
    // line end for this to be a line of its own.
    fixture.settings += "ScanCache=1\r\n";
    MemoryPlatform platform;
    fixture.build(platform);
    {
        // A real run on the platform that the check uses next, so the check finds what this run
        // left there. Nothing catches ProcessEnded here: a run that ends that way fails the test.
        auto run = std::make_unique<ScanRun>();
        initRun(*run, platform);
        runToExitCode(*run, ProgressDisplays{});
    }
    platform.advanceSeconds(10);
    std::string written = platform.fileText("C:\\app\\data\\path");
    // The list on the platform is now the one the run wrote, so the check merges into that and
    // must arrive at the same bytes. That it wrote no new cache is tested inside check(), by its
    // snapshots and its count of changes.
    CheckResult result = check(platform, {"--list"});
    EXPECT_EQ(result.out, written);
}

}  // namespace
