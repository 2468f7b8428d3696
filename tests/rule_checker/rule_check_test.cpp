// Tests of the whole check on the in-memory platform: the list against the one a real run writes,
// paths from standard input, the options and their errors, the exit codes, and the listing cache.
// Every check here also asserts that it changed nothing (check_fixture.h).
#include <gtest/gtest.h>

#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "tests/common/crlf_lines.h"
#include "tests/rule_checker/check_fixture.h"

namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Runs the check over small fixtures and compares its output, error text and exit code with fixed
// texts or with the list that a real run writes for the same fixture. Rows of a table each get a
// platform or fixture of their own, so an injected failure does not reach the next row. The tests
// of the options expect answers on standard output and complaints on the error stream. The cache
// test alone lets a real run and then the check work on one platform, in that order.
TEST(RuleCheck, WhyFromStandardInputAnswersEveryLineInOrder) {
    // The input mixes CR LF, a bare LF, an empty line and a last path without a line end. Three
    // answers are expected: the empty line gets none and the unended path still counts.
    CheckResult result = check(basicExample(), {"--why", "--stdin"},
                               ".\\library\\notes\\todo.txt\r\n\r\n.\\library\\notes\\draft.tmp\n.\\library\\music");
    EXPECT_THAT(crlfLines(result.out),
                ElementsAre("listed\tdata\\path:1\t.\\library\\notes\\todo.txt\tkept at its old line\t"
                            ".\\library\\notes\\todo.txt",
                            "not-listed\tScanRule.ini:7\t.\\library,*.txt,\\\treached, but no pattern matches\t"
                            ".\\library\\notes\\draft.tmp",
                            "listed\tScanRule.ini:7\t.\\library,*.txt,\\\tlisted as the list spells it: "
                            ".\\library\\music\t.\\library\\music"));
    // One path that is not listed decides the exit code, although the other two are listed.
    EXPECT_EQ(result.exitCode, checkFindings);
}

// Mixes rules with the prefixes !, +, * and -, plain rules, a comment and an empty line. C:\t
// appears in two plain rules, and some rules spell names in another case than the files do, such
// as C:\T\A.TXT for C:\t\a.txt.
Fixture mixed() {
    Fixture fixture;
    fixture.rules =
        "!*\\skip\\*\r\n+C:\\lit.txt\r\n*C:\\t\\flat,*.txt,*\r\nC:\\t,*.txt,\\\r\n-C:\\T\\SKIP\r\n+c:\\T\\A.TXT\r\n"
        "; a comment\r\n\r\nC:\\t,*.txt\r\n!*.bak\r\n";
    // Holds b before a, and between them a path that is not among the files, so the comparison
    // covers both the old order and an entry whose file is gone.
    fixture.oldList = "C:\\t\\b.txt\r\nC:\\gone.txt\r\nC:\\t\\a.txt\r\n";
    fixture.files = {"C:\\t\\a.txt", "C:\\t\\b.txt", "C:\\t\\c.bak", "C:\\t\\flat\\f.txt", "C:\\t\\flat\\g.bin",
                     "C:\\t\\skip\\s.txt", "C:\\t\\sub\\d.txt", "C:\\lit.txt"};
    return fixture;
}

TEST(RuleCheck, ListIsTheListARealRunWritesByteForByte) {
    // Goes over the functions that build the fixtures, so each round works on a newly built one.
    for (Fixture (*make)() : {basicExample, mixed, repeatsInOtherCase, shortStock}) {
        Fixture fixture = make();
        SCOPED_TRACE(fixture.rules);
        CheckResult result = check(fixture, {"--list"});
        EXPECT_EQ(result.exitCode, checkClean);
        std::string written = realRunList(fixture);
        EXPECT_EQ(result.out, written);
        // The report's total and the verdicts agree with it.
        CheckResult report = check(fixture, {});
        // The expected text stops after "line", so it matches the singular and the plural alike.
        EXPECT_THAT(report.out, HasSubstr("the list would hold: " + std::to_string(crlfLines(written).size()) + " line"));
        std::vector<std::string> asked = crlfLines(written);
        // Puts the option in front of the written paths, which turns the whole list into the
        // arguments of one --why call.
        asked.insert(asked.begin(), "--why");
        CheckResult why = check(fixture, asked);
        // Searching backwards from position 0 can match at the start alone, so this is a test for
        // a prefix. A line beginning "not-listed" holds "listed" at position 4 and fails.
        for (const std::string& line : crlfLines(why.out)) EXPECT_EQ(line.rfind("listed\t", 0), 0u) << line;
    }
}

TEST(RuleCheck, ListOfCommandLineRulesIsWhatThatRunWrites) {
    Fixture fixture = mixed();
    MemoryPlatform platform;
    fixture.build(platform);
    // The same rule text goes to the check and to the real run below, so both lists come from one
    // input. The path in it is not among the fixture's files.
    CheckResult result = check(platform, {"--list", "--rules", "+C:\\t\\zz.txt"});
    EXPECT_EQ(result.out, realRunList(fixture, "+C:\\t\\zz.txt"));
}

TEST(RuleCheck, CannotCheckTellsWhyAndEndsWithTwo) {
    struct Row {
        const char* name;
        // Applied after the basic fixture is built, so each row spoils one thing in a setup that
        // otherwise works.
        void (*prepare)(MemoryPlatform&);
        const char* message;
    };
    const Row rows[] = {
        {"no rule file", [](MemoryPlatform& p) { p.remove("C:\\app\\ScanRule.ini"); }, "there is no ScanRule.ini"},
        {"unreadable old list", [](MemoryPlatform& p) { p.failFrom(Call::readBytes, 2); }, "cannot be read"},
        {"unreadable rule file", [](MemoryPlatform& p) { p.makeUnreadable("C:\\app\\ScanRule.ini"); },
         "ScanRule.ini is there but cannot be read, so mavrelScan would refuse to run (exit code 6)"},
        {"setting too long",
         [](MemoryPlatform& p) {
             // 600 characters are well above the 519 that the expected message names.
             p.addFile("C:\\app\\mavrelScan.ini", "[GENERAL]\r\nPathFilePath=" + std::string(600, 'x') + "\r\n");
         },
         "longer than 519 characters"},
        {"memory ran out", [](MemoryPlatform& p) { p.failFrom(Call::allocate, 40); }, "memory ran out"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MemoryPlatform platform;
        basicExample().build(platform);
        row.prepare(platform);
        CheckResult result = check(platform, {});
        EXPECT_EQ(result.exitCode, checkImpossible);
        EXPECT_THAT(result.error, HasSubstr(row.message));
    }
}

TEST(RuleCheck, UsageAndUnknownArguments) {
    const struct {
        std::vector<std::string> arguments;
        int exitCode;
        // Help that was asked for belongs on standard output with a clean exit; after a wrong
        // command line the same usage text goes to the error stream.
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

TEST(RuleCheck, OptionsComeInAnyOrderAndAPathThatLooksLikeAnOptionComesAfterDashes) {
    const struct {
        std::vector<std::string> arguments;
        int exitCode;
        // An empty string and nullptr differ here: "" demands a successful call that prints
        // nothing, as when --why reads no paths from standard input.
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
        // The trace needs all arguments, because several rows begin with the same one.
        for (const std::string& argument : row.arguments) joined += argument + " ";
        SCOPED_TRACE(joined);
        CheckResult result = check(basicExample(), row.arguments);
        EXPECT_EQ(result.exitCode, row.exitCode);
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
    // Added as a line of its own, so the fixture's settings must already end with a line end.
    fixture.settings += "ScanCache=1\r\n";
    MemoryPlatform platform;
    fixture.build(platform);
    {
        // The inner block destroys the run's state before the check starts on the same platform.
        auto run = std::make_unique<ScanRun>();
        initRun(*run, platform);
        runToExitCode(*run, ProgressDisplays{});
    }
    // Moves the platform's clock, so the check comes ten seconds after the run's last write.
    platform.advanceSeconds(10);
    // Read before the check, so the expected text is surely the run's. That list is now the
    // check's old list, so equality also needs a second pass over it to change nothing.
    std::string written = platform.fileText("C:\\app\\data\\path");
    CheckResult result = check(platform, {"--list"});
    EXPECT_EQ(result.out, written);
}

}  // namespace
